#!/usr/bin/env python3
"""The hall's verdicts on recordings made to cost a replay more than any
honest run: `varmix-hall verify` refuses each where an honest 15-minute game
is accepted, in the reader's words where its bounds end the replay and in
the replay's where the game parts from the forgery first (the hall reads a
recording once, as it replays it, and stops at whichever comes first). Forged from the game that
hall_recordings makes, by rewriting its entries:

hall_costly.py WORK VARMIX_HALL HALL_RECORDINGS
"""
import os
import subprocess
import sys
import zlib

SIGNATURE = b"VARMIX recording\n\x02"


class Inside:
    """The inflated stream: read from, or written to, like the reader and writer."""

    def __init__(self, data=b""):
        self.data, self.at = data, 0

    def number(self):
        value, shift = 0, 0
        while True:
            byte = self.data[self.at]
            self.at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value

    def signed(self):
        raw = self.number()
        return (raw >> 1) ^ -(raw & 1)

    def skip_text(self):
        size = self.number()
        self.at += size


def put_number(out, value):
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)


def put_signed(out, value):
    put_number(out, value * 2 if value >= 0 else -value * 2 - 1)


EVENT_BYTES = {0: 2, 1: 2, 2: 1, 3: 0, 4: 3, 5: 3, 6: 3}


def read(path):
    """The header's bytes and the entries: (1, time), (3, [event bytes]), or (kind, raw bytes)."""
    with open(path, "rb") as f:
        raw = f.read()
    inside = Inside(zlib.decompress(raw[len(SIGNATURE):]))
    inside.skip_text()
    inside.skip_text()
    for _ in range(4):
        inside.number()
    for _ in range(inside.number()):
        inside.skip_text()
        inside.at += 1
        if inside.data[inside.at - 1]:
            inside.skip_text()
    header = inside.data[: inside.at]
    entries, time = [], 0
    while inside.at < len(inside.data):
        kind = inside.data[inside.at]
        inside.at += 1
        start = inside.at
        if kind == 1:
            time += inside.signed()
            entries.append((1, time))
            continue
        if kind == 3:
            events = []
            for _ in range(inside.number()):
                size = 1 + EVENT_BYTES[inside.data[inside.at]]
                events.append(inside.data[inside.at : inside.at + size])
                inside.at += size
            entries.append((3, events))
            continue
        if kind == 2:
            for _ in range(3):
                inside.number()
            inside.signed()
        elif kind == 4:
            inside.at += 1
        elif kind == 5:
            inside.number()
        elif kind == 6:
            inside.signed()
            inside.number()
        elif kind == 7:
            inside.signed()
        entries.append((kind, inside.data[start : inside.at]))
    return header, entries


def write(header, entries):
    out, time = bytearray(header), 0
    for kind, value in entries:
        out.append(kind)
        if kind == 1:
            put_signed(out, value - time)
            time = value
        elif kind == 3:
            put_number(out, len(value))
            for event in value:
                out += event
        else:
            out += value
    return SIGNATURE + zlib.compress(bytes(out), 9)


def repeated(entries, times):
    """The run's entries again and again, each time later, then its end. The
    time of day is read once: its readings are steps from the one before."""
    out, offset = [], 0
    for time in range(times):
        last = 0
        for kind, value in entries[:-1]:
            if kind == 2 and time > 0:
                continue
            if kind == 1:
                last = value
                value += offset
            out.append((kind, value))
        offset += last + 1_000_000
    return out + entries[-1:]


def with_mouse_moves(entries, per_second):
    """The mouse moved `per_second` times a recorded second, between two cells."""
    out, owed, now, away = [], 0, None, False
    for kind, value in entries:
        if kind == 1:
            owed += per_second * (value - (value if now is None else now))
            now = value
        elif kind == 3 and not value:
            value = []
            while owed >= 1_000_000:
                value.append(bytes([4, 0, 40 if away else 41, 12]))
                owed -= 1_000_000
                away = not away
        out.append((kind, value))
    return out


def idle(entries, every, length):
    """The run's start, then a poll every `every` microseconds for `length`."""
    out = entries[:4]
    start = entries[0][1]
    for t in range(every, length + 1, every):
        out += [(1, start + t), (3, [])]
    return out


def main():
    work, hall, make = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    subprocess.run([make, work, "0"], check=True, stdout=subprocess.DEVNULL)
    game_path = os.path.join(work, "long.varrec")
    with open(game_path, "rb") as f:
        game = f.read()
    header, entries = read(game_path)
    damaged = "refused: the recording is damaged at "
    differs = "refused: the replay differs from the recording at "
    cases = [
        ("a 15-minute game at the fastest speed", game, "accepted: the replay matches the recording to its end"),
        ("the game's polls eight times over", write(header, repeated(entries, 8)),
         (differs, "902.52 s: the program ended where the recording holds the time")),
        ("a poll a second for four hours", write(header, idle(entries, 1_000_000, 4 * 3600 * 1_000_000)),
         (differs, "1.00 s: the program asked for input where the recording holds the time")),
        ("the game with 2,000 mouse moves a second", write(header, with_mouse_moves(entries, 2000)),
         (differs, "1.00 s: the screen is not the one recorded")),
        ("the game with a copy of itself after it", game + game, (damaged, ": it goes on after the end of its data")),
    ]
    failures = []
    for label, data, expected in cases:
        path = os.path.join(work, "case.varrec")
        with open(path, "wb") as f:
            f.write(data)
        run = subprocess.run([hall, "verify", path], capture_output=True, text=True, timeout=120)
        said = run.stdout.splitlines()[0] if run.stdout else run.stderr
        refused = isinstance(expected, tuple)
        if refused and not (said.startswith(expected[0]) and said.endswith(expected[1])):
            failures.append(f"{label}: {said!r}, not {expected[0]!r}...{expected[1]!r}")
        if not refused and not said.startswith(expected):
            failures.append(f"{label}: {said!r}")
        if (run.returncode == 0) == refused:
            failures.append(f"{label}: exit status {run.returncode}")
        print(f"{label}: {len(data)} bytes: {said}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
