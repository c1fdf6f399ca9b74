#!/usr/bin/env python3
"""Recorded games end to end: a real game played with --record, in tmux or in
a window under Xvfb, then played again by `varscript --replay`, which must end
with the same score, the same TOPSCORE.DAT bytes and the same last screen.

Usage: record_e2e.py BUILD_DIR SCENARIO [SHOTS_DIR]

Exits 77 (skipped) when tmux, or Xvfb for the window, is missing.
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_e2e  # noqa: E402
import window_e2e  # noqa: E402

SKIP = 77
Failure = terminal_e2e.Failure


def replayed(build, recording):
    """varscript's report of the recording: the screen's rows, and the lines
    after the tones (time, exit status, score, files) as a dict."""
    run = subprocess.run([os.path.join(build, "varscript"), "--replay", recording],
                         capture_output=True, timeout=120)
    if run.returncode != 0:
        raise Failure("varscript --replay ended with %d: %s" % (run.returncode, run.stderr.decode()))
    out = run.stdout.decode("utf-8")
    rows = [line[3:-1] for line in out.splitlines() if len(line) == 84 and line[2] == "|"]
    facts = {}
    for line in out.split("\ntones:\n", 1)[1].splitlines():
        if line.startswith("file "):
            name, _, value = line[5:].partition(" ")
            facts["file " + name] = value
        elif line.split(": ", 1)[0] in ("time", "exit status", "stopped", "score"):
            key, _, value = line.partition(": ")
            facts[key] = value
    return rows, facts


def quoted(data):
    """A data file's bytes as varscript quotes them."""
    out = ""
    for b in data:
        c = chr(b)
        if c == "\r":
            out += "\\r"
        elif c == "\n":
            out += "\\n"
        elif c in "\"\\":
            out += "\\" + c
        elif 32 <= b <= 126:
            out += c
        else:
            out += "\\x%02x" % b
    return '"' + out + '"'


def expect_replay_matches(build, recording, folder, score, last_rows):
    """The replay ends as the game did; `last_rows`, when known, are the
    characters of the last screen."""
    rows, facts = replayed(build, recording)
    print("replayed: " + ", ".join("%s = %s" % kv for kv in sorted(facts.items())))
    if "stopped" in facts:
        raise Failure("the replay stopped: " + facts["stopped"])
    if facts.get("exit status") != "0":
        raise Failure("the replay ended with %r" % facts.get("exit status"))
    if facts.get("score") != str(score):
        raise Failure("the replay scored %r, the game %d" % (facts.get("score"), score))
    with open(os.path.join(folder, "TOPSCORE.DAT"), "rb") as f:
        table = f.read()
    if facts.get("file TOPSCORE.DAT") != quoted(table):
        raise Failure("TOPSCORE.DAT: replay %s, game %s" % (facts.get("file TOPSCORE.DAT"), quoted(table)))
    if last_rows is not None and rows != last_rows:
        diff = [(i + 1, a, b) for i, (a, b) in enumerate(zip(rows, last_rows)) if a != b]
        raise Failure("the last screen differs: %r" % diff[:4])
    size = os.path.getsize(recording)
    print("the recording: %d bytes" % size)


# ---- In the terminal

def find_varmix(pane):
    """The lane row and cell of VARMIX (three full blocks in a bright colour), or None."""
    screen = pane.screen()
    for row in range(5, 24, 2):
        for cell in range(2, 19):
            character, fg, _ = screen[row - 1][4 * cell + 3]
            if character == "\u2588" and 91 <= fg <= 97:  # 90 is the idle dark grey
                return row, cell
    return None


def scenario_terminal_game(build, _shots):
    """A one-minute game at the slowest speed in tmux, VARMIX zapped where the
    player catches him, to the top ten and the closing screen."""
    pane = terminal_e2e.Pane(80, 25)
    try:
        with open(os.path.join(pane.folder, "OPTIONS.DAT"), "wb") as f:
            f.write(b"1,18000\r\n")
        recording = os.path.join(pane.folder, "game.varrec")
        pane.start(os.path.join(build, "varmix") + " --record " + recording)
        pane.to_options_menu()
        pane.click(19, 29)
        pane.wait_for(2, 32, "TIME OUTS REMAINING:")
        last = None
        deadline = time.time() + 90
        while time.time() < deadline:
            if pane.text(2, 30, 6) == "(PLAY)":
                break
            if pane.text(20, 29, 29) == "HIT SPACE BAR TO UPDATE SCORE":
                pane.keys("Space")
                time.sleep(0.5)
                continue
            found = find_varmix(pane)
            if found and found != last:
                row, cell = found
                pane.click(row, 4 * cell + 5)
                last = found
            time.sleep(0.05)
        screen = pane.wait_for(2, 30, "(PLAY)", timeout=30)
        shown = pane.text(2, 68, 9, screen).strip().replace(",", "")
        score = int(shown) if shown else 0
        print("the game scored %d" % score)
        pane.click(2, 53)  # QUIT
        pane.wait_for(3, 24, "T H E   T O P   T E N   S C O R E S")
        pane.click(23, 77)
        pane.wait_for_anywhere("T H E   E N D")
        pane.keys("Space")
        pane.expect_given_back(0)
        if score == 0:
            raise Failure("no zap landed; the test needs a score")
        # The game clears the screen as it leaves; the terminal then shows the
        # shell again, so the last screen is known from the recording alone:
        # the replay checks it against the recorded checksum, and it is blank.
        expect_replay_matches(build, recording, pane.folder, score, [" " * 80] * 25)
    finally:
        pane.close()


# ---- In a window

def scenario_window_game(build, shots):
    """The window's one-minute game with --record, through a stand-in named
    like the program so that the window keeps its title."""
    folder = tempfile.mkdtemp(prefix="varmix-record-")
    try:
        recording = os.path.join(folder, "window.varrec")
        stand_in = os.path.join(folder, "bin", "varmix-window")
        os.makedirs(os.path.dirname(stand_in))
        with open(stand_in, "w") as f:
            f.write("#!/bin/sh\nexec '%s' --record '%s'\n" % (os.path.join(build, "varmix-window"), recording))
        os.chmod(stand_in, stat.S_IRWXU)
        window_e2e.write_file(folder, "OPTIONS.DAT", b"1,18000\r\n")
        window_e2e.write_file(folder, "TOPSCORE.DAT", b"5000,4000,3000,2000,1000,0,0,0,0,0\r\n")
        s = window_e2e.Session(stand_in, folder, shots, "record")
        text = window_e2e.text
        try:
            s.expect("title", text(6, 32, "   K E L V O R N   ", 15, 4))
            s.key("space", "space")
            s.expect("notice", text(16, 33, "T H A N K   Y O U", 0, 7))
            s.key("space")
            s.expect("options-menu", text(19, 33, "P L A Y   V A R M I X", 10, 0))
            s.click(19, 29)
            s.expect("playfield", text(2, 32, "TIME OUTS REMAINING:", 0, 7))
            end_menu = text(2, 31, "PLAY", 4, 7) + text(2, 52, "QUIT", 4, 7)
            bonus = text(20, 29, "HIT SPACE BAR TO UPDATE SCORE", 4, 7)
            deadline = time.monotonic() + 90
            last = None
            while time.monotonic() < deadline:
                _, shot = s.screenshot()
                if any(c.mismatches(shot, s.placement) == 0 for c in (end_menu[0], bonus[0])):
                    break
                found = window_varmix(s, shot)
                if found and found != last:
                    row, cell = found
                    s.xdotool("mousemove", "--window", str(s.window),
                              *map(str, window_e2e.window_point(s.placement, (4 * cell + 4) * 8 + 4, (row - 1) * 16 + 8)))
                    s.xdotool("click", "1")
                    last = found
            while not s.shows(end_menu):
                if s.shows(bonus):
                    s.key("space")
                if time.monotonic() > deadline or s.process.poll() is not None:
                    s.expect("end-of-game-menu", end_menu, timeout=0)
                time.sleep(0.5)
            score = shown_score(s)
            print("the game scored %d" % score)
            s.click(2, 53)  # QUIT
            s.expect("top-ten", text(3, 24, "T H E   T O P   T E N   S C O R E S", 0, 6))
            s.click(23, 77)
            s.expect("the-end", text(7, 32, "   T H E   E N D   ", 15, 4))
            s.key("space")
            window_e2e.expect_exit(s, "varmix", "after the closing screen")
        finally:
            s.finish()
        expect_replay_matches(build, recording, folder, score, [" " * 80] * 25)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def window_varmix(s, shot):
    """VARMIX's lane row and cell in a screenshot (a lane cell in a bright
    colour), or None."""
    bright = window_e2e.PALETTE[9:16]
    for row in range(5, 24, 2):
        for cell in range(2, 19):
            x, y = window_e2e.window_point(s.placement, (4 * cell + 3) * 8 + 4, (row - 1) * 16 + 8)
            if shot.pixel(x, y) in bright:
                return row, cell
    return None


def shown_score(s):
    """The status line's score (red on white at row 2, columns 68-76), read
    from a screenshot glyph by glyph."""
    _, shot = s.screenshot()
    shown = ""
    for column in range(68, 77):
        for ch in " 0123456789,":
            if window_e2e.Cell(2, column, ord(ch), 4, 7).mismatches(shot, s.placement) == 0:
                shown += ch
                break
        else:
            raise Failure("no digit at row 2, column %d" % column)
    return int(shown.replace(",", "").strip() or "0")


SCENARIOS = {
    "terminal_game": (scenario_terminal_game, "tmux"),
    "window_game": (scenario_window_game, "Xvfb"),
}


def main():
    build = os.path.abspath(sys.argv[1])
    run, tool = SCENARIOS[sys.argv[2]]
    shots = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="varmix-shots-")
    if shutil.which(tool) is None:
        print("%s is not installed: skipped" % tool)
        return SKIP
    terminal_e2e.BUILD = build
    if tool == "Xvfb":
        window_e2e.GLYPHS = window_e2e.read_font(window_e2e.FONT)
        os.makedirs(shots, exist_ok=True)
    try:
        run(build, shots)
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    except window_e2e.Failure as failure:
        print("FAILED:", failure)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
