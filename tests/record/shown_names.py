#!/usr/bin/env python3
"""Recordings whose program, version or file names hold terminal control
sequences and NULs, replayed by the real programs: whatever they print about
them holds no control byte but the line feed, the names shown escaped.

shown_names.py WORK PROGRAM... (each PROGRAM a path; varmix-hall is run as
`varmix-hall verify`, the others with --replay)
"""
import os
import subprocess
import sys
import zlib

ATTACK = b"\x1b[2J\x1b]0;pwned\x07"


def number(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def text(data):
    return number(len(data)) + data


def recording(program, version=b"1.0", files=()):
    inside = text(program) + text(version) + number(2026) + number(12) + number(17) + number(0)
    inside += number(len(files))
    for name in files:
        inside += text(name) + b"\x01" + text(b"1,4000\r\n")
    # A start, so that a recording that passes the header has something to replay.
    inside += b"\x01\x00\x02" + number(2026) + number(12) + number(17) + number(0)
    return b"VARMIX recording\n\x02" + zlib.compress(inside, 9)


# label, bytes, what the output must show (escaped) when the name is shown
CASES = [
    ("a program named with an escape sequence", recording(ATTACK), rb"\x1b[2J\x1b]0;pwned\x07"),
    ("a program name holding a NUL", recording(b"varguide\x00" + ATTACK), rb"varguide\x00\x1b[2J"),
    ("a program name of bytes past ASCII", recording(b"varmix\x9b2J\xc2\x9b2J"), rb"varmix\x9b2J\xc2\x9b2J"),
    ("a data file named with an escape sequence", recording(b"varmix", files=[b"OPTIONS.DAT" + ATTACK]), None),
    ("a data file name holding a NUL", recording(b"varmix", files=[b"OPTIONS.DAT\x00"]), None),
    ("a version with an escape sequence", recording(b"varguide", version=ATTACK), None),
]


def is_control(c):
    """C0 but the line feed, DEL and C1: what a terminal obeys rather than shows."""
    return (ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) <= 0x9F


def main():
    work, programs = sys.argv[1], [os.path.abspath(p) for p in sys.argv[2:]]
    os.makedirs(work, exist_ok=True)
    failures = []
    for index, (label, data, shown) in enumerate(CASES):
        path = os.path.join(work, f"name-{index}.varrec")
        with open(path, "wb") as f:
            f.write(data)
        for program in programs:
            name = os.path.basename(program)
            command = [program, "verify", path] if name == "varmix-hall" else [program, "--replay", path]
            # No terminal: a replay that passes the header stops before taking one.
            run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=60, cwd=work)
            said = run.stdout + run.stderr
            try:
                # A replay's report draws the screen in UTF-8: that stays.
                controls = sorted({hex(ord(c)) for c in said.decode("utf-8") if is_control(c)})
            except UnicodeDecodeError as e:
                controls = [f"a byte that is no UTF-8 ({e})"]
            if controls:
                failures.append(f"{name}, {label}: control characters {controls} in {said!r}")
            if shown is not None and shown not in said:
                failures.append(f"{name}, {label}: {shown!r} not shown in {said!r}")
            if run.returncode == 0:
                failures.append(f"{name}, {label}: exit status 0: {said!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
