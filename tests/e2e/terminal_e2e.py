#!/usr/bin/env python3
"""End-to-end tests of varmix and varguide in a real terminal (tmux).

Usage: terminal_e2e.py BUILD_DIR SCENARIO

Each scenario starts a program in a fresh tmux server with a fresh data
folder, types keys and clicks with SGR mouse reports sent as input, reads the
screen with its colours (capture-pane -e) and checks cells against the
game's layout, then checks that the terminal is given back as it was: the
same stty settings, the main screen, mouse reporting off, the cursor shown.
Every wait is for an expected state, with a deadline: a busy machine makes
the tests slower, never wrong. Exit status 77 when tmux is missing.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77

# SGR codes of the PC palette as the front-end writes them.
FOREGROUND = {0: 30, 1: 34, 2: 32, 3: 36, 4: 31, 5: 35, 6: 33, 7: 37,
              8: 90, 9: 94, 10: 92, 11: 96, 12: 91, 13: 95, 14: 93, 15: 97}
BACKGROUND = {0: 40, 1: 44, 2: 42, 3: 46, 4: 41, 5: 45, 6: 43, 7: 47}


class Failure(Exception):
    pass


def parse_capture(text, columns):
    """capture-pane -e -p output as rows of (character, fg, bg) cells."""
    rows = []
    fg, bg = 39, 49
    for line in text.split("\n"):
        cells = []
        i = 0
        while i < len(line):
            if line[i] == "\x1b":
                m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
                if not m:
                    i += 1
                    continue
                codes = [int(c) if c else 0 for c in m.group(1).replace(":", ";").split(";")]
                k = 0
                while k < len(codes):
                    c = codes[k]
                    if c == 0:
                        fg, bg = 39, 49
                    elif 30 <= c <= 37 or 90 <= c <= 97 or c == 39:
                        fg = c
                    elif 40 <= c <= 47 or c == 49:
                        bg = c
                    elif c in (38, 48) and k + 2 < len(codes) and codes[k + 1] == 5:
                        k += 2
                    k += 1
                i += m.end()
            else:
                cells.append((line[i], fg, bg))
                i += 1
        while len(cells) < columns:
            cells.append((" ", fg, bg))
        rows.append(cells)
    return rows


class Pane:
    def __init__(self, columns, rows, term="xterm-256color"):
        self.columns, self.rows = columns, rows
        self.folder = tempfile.mkdtemp(prefix="varmix-e2e-")
        with open(os.path.join(self.folder, "OPTIONS.DAT"), "wb") as f:
            f.write(b"5,14000\r\n")
        with open(os.path.join(self.folder, "TOPSCORE.DAT"), "wb") as f:
            f.write(b"0,0,0,0,0,0,0,0,0,0\r\n")
        self.socket = "varmix-e2e-%d" % os.getpid()
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(columns), "-y", str(rows),
                  "-s", "t", "env", "TERM=" + term, "PS1=$ ", "bash", "--norc", "--noprofile", "-i")
        self.tmux("set-option", "-g", "status", "off")
        self.tmux("resize-window", "-t", "t", "-x", str(columns), "-y", str(rows))
        self.shell("stty -g > before")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.folder, ignore_errors=True)

    def shell(self, command):
        self.tmux("send-keys", "-t", "t", "-l", "cd '%s' && %s" % (self.folder, command))
        self.tmux("send-keys", "-t", "t", "Enter")

    def start(self, program):
        """Runs the program (noting its process id), then notes its exit status
        and the terminal's mode."""
        for name in ("pid", "status", "after"):
            if os.path.exists(os.path.join(self.folder, name)):
                os.remove(os.path.join(self.folder, name))
        self.shell("sh -c 'echo $$ > pid; exec %s'; echo $? > status; stty -g > after" % program)

    def file(self, name, timeout=10.0):
        """The contents of a file the shell writes, once it is whole (ends
        with a newline)."""
        path = os.path.join(self.folder, name)
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read()
                if text.endswith("\n"):
                    return text
            time.sleep(0.05)
        raise Failure("the shell did not write %s" % name)

    def pid(self):
        return int(self.file("pid"))

    def wait_change(self, previous, timeout=10.0):
        """The next screen that differs from `previous` (characters only, as
        blinking cells change by themselves), once two looks agree."""
        characters = lambda screen: ["".join(c[0] for c in row) for row in screen]
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            screen = self.screen()
            if characters(screen) != characters(previous) and last is not None and \
                    characters(screen) == characters(last):
                return screen
            last = screen
            time.sleep(0.1)
        raise Failure("the screen did not change")

    def wait_for_characters(self, expected, timeout=10.0):
        """Waits until the screen's characters are those of `expected`."""
        characters = lambda screen: ["".join(c[0] for c in row) for row in screen]
        deadline = time.time() + timeout
        while time.time() < deadline:
            screen = self.screen()
            if characters(screen) == characters(expected):
                return screen
            time.sleep(0.1)
        raise Failure("the screen did not come back:\n" + "\n".join(characters(self.screen())))

    def keys(self, *names):
        self.tmux("send-keys", "-t", "t", *names)

    def send(self, data):
        self.tmux("send-keys", "-t", "t", "-H", *["%02x" % b for b in data.encode()])

    def click(self, row, column, button=0, form="sgr"):
        """Moves the pointer there, presses and releases a button (terminal
        cells), in the SGR report form or the older X10 or 1015 forms."""
        code = {0: 0, 1: 2}[button]
        if form == "sgr":
            self.send("\x1b[<35;%d;%dM\x1b[<%d;%d;%dM\x1b[<%d;%d;%dm"
                      % (column, row, code, column, row, code, column, row))
        elif form == "x10":
            self.send("".join("\x1b[M" + chr(32 + c) + chr(32 + column) + chr(32 + row) for c in (35, code, 3)))
        else:
            self.send("".join("\x1b[%d;%d;%dM" % (32 + c, column, row) for c in (35, code, 3)))

    def screen(self):
        return parse_capture(self.tmux("capture-pane", "-t", "t", "-e", "-p", "-N"), self.columns)

    def text(self, row, column, length, screen=None):
        screen = screen or self.screen()
        return "".join(c[0] for c in screen[row - 1][column - 1:column - 1 + length])

    def wait_for(self, row, column, text, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            screen = self.screen()
            if self.text(row, column, len(text), screen) == text:
                return screen
            time.sleep(0.1)
        raise Failure("no %r at row %d, column %d; the screen:\n%s"
                      % (text, row, column, "\n".join(self.text(r, 1, self.columns, screen)
                                                       for r in range(1, self.rows + 1))))

    def wait_for_anywhere(self, text, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            screen = self.screen()
            if any(text in "".join(c[0] for c in row) for row in screen):
                return screen
            time.sleep(0.1)
        raise Failure("no %r on the screen" % text)

    def to_options_menu(self, origin=(0, 0)):
        """From the started game's title, through the notice and the top ten,
        to the options menu; returns its screen."""
        r0, c0 = origin
        self.wait_for(24 + r0, 36 + c0, "(SPACE BAR)")
        self.keys("Space")
        self.wait_for(5 + r0, 39 + c0, "T H E")
        self.keys("Space")
        self.wait_for_anywhere("T O P   O F   T H E   L I N E")
        self.keys("Space")
        return self.wait_for(3 + r0, 30 + c0, "G A M E   O P T I O N S")

    def status(self, timeout=10.0):
        self.file("after", timeout)
        return int(self.file("status"))

    def flags(self):
        return self.tmux("display", "-p", "-t", "t",
                         "#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}").split()

    def mouse_flags(self):
        """tmux's flags of every mouse mode the program may turn on."""
        return self.tmux("display", "-p", "-t", "t",
                         "#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}"
                         "#{mouse_all_flag}#{mouse_sgr_flag}#{mouse_utf8_flag}").strip()

    def expect_given_back(self, status):
        got = self.status()
        if got != status:
            raise Failure("exit status %d, expected %d" % (got, status))
        with open(os.path.join(self.folder, "before")) as a, open(os.path.join(self.folder, "after")) as b:
            if a.read() != b.read():
                raise Failure("stty settings changed")
        alternate, mouse, sgr, cursor = self.flags()
        if (alternate, mouse, sgr, cursor) != ("0", "0", "0", "1"):
            raise Failure("terminal not given back: alternate %s, mouse %s, sgr %s, cursor %s"
                          % (alternate, mouse, sgr, cursor))


def expect_cell(screen, row, column, character, fg, bg, origin=(0, 0)):
    cell = screen[row - 1 + origin[0]][column - 1 + origin[1]]
    want = (character, FOREGROUND[fg] if fg is not None else cell[1], BACKGROUND[bg])
    if cell != want:
        raise Failure("row %d, column %d: %r, expected %r" % (row, column, cell, want))


def expect_text(screen, row, column, text, fg, bg, origin=(0, 0)):
    for k, ch in enumerate(text):
        expect_cell(screen, row, column + k, ch, None if ch == " " else fg, bg, origin)


# Through the title and notice to the options menu, then a game, then Escape.
def game_flow(pane, origin):
    r0, c0 = origin
    pane.start(BUILD + "/varmix")
    screen = pane.to_options_menu(origin)
    expect_text(screen, 3, 30, "G A M E   O P T I O N S", 11, 0, origin)
    expect_text(screen, 7, 33, "SET NEW GAME TIME", 13, 0, origin)
    expect_text(screen, 19, 33, "P L A Y   V A R M I X", 10, 0, origin)
    expect_cell(screen, 18, 28, "\u250c", 12, 0, origin)
    expect_cell(screen, 19, 29, "\u221a", 15, 0, origin)
    # The mouse cursor, placed at row 4, column 25, in inverted colours.
    if screen[3 + r0][24 + c0][2] == BACKGROUND[0]:
        raise Failure("no mouse cursor at row 4, column 25: %r" % (screen[3 + r0][24 + c0],))
    if origin != (0, 0):
        # The margin left of the screen is black (tmux's capture shows the
        # colour of cleared cells only on rows that hold something).
        expect_cell(screen, r0 + 3, 1, " ", None, 0)
        expect_cell(screen, r0 + 3, c0, " ", None, 0)
    # The sound item: its confirmation, then the play item.
    pane.click(16 + r0, 29 + c0)
    screen = pane.wait_for(16 + r0, 33 + c0, "SOUND IS TURNED OFF")
    pane.click(19 + r0, 29 + c0)
    screen = pane.wait_for(2 + r0, 10 + c0, "MIN:")
    expect_text(screen, 2, 10, "MIN:", 0, 7, origin)
    expect_text(screen, 2, 32, "TIME OUTS REMAINING:", 0, 7, origin)
    expect_text(screen, 4, 7, "\u2554\u2550\u2550\u2550\u2566", 1, 0, origin)
    expect_text(screen, 5, 3, "T", 10, 0, origin)
    if pane.mouse_flags() == "000000":
        raise Failure("the game turned on no mouse mode")
    # VARMIX runs: the lanes change from one look to the next.
    lanes = lambda s: [s[r + r0][c0:c0 + 80] for r in range(4, 23)]
    first = lanes(screen)
    deadline = time.time() + 5
    while lanes(pane.screen()) == first:
        if time.time() > deadline:
            raise Failure("VARMIX does not move")
        time.sleep(0.1)
    pane.keys("Escape")
    pane.wait_for_anywhere("T H E   E N D")
    pane.keys("Space")
    pane.expect_given_back(0)


def scenario_game_80x25(pane):
    game_flow(pane, (0, 0))


def scenario_older_mouse(pane):
    """A terminal that sends the older mouse forms: the clicks still land."""
    pane.start(BUILD + "/varmix")
    pane.to_options_menu()
    pane.click(16, 29, form="x10")
    pane.wait_for(16, 33, "SOUND IS TURNED OFF")
    pane.click(19, 29, form="1015")
    pane.wait_for(2, 10, "MIN:")
    pane.keys("Escape")
    pane.wait_for_anywhere("T H E   E N D")
    pane.keys("Space")
    pane.expect_given_back(0)


def scenario_game_larger(pane):
    game_flow(pane, ((pane.rows - 25) // 2, (pane.columns - 80) // 2))


def scenario_lost_mouse(pane):
    pane.start(BUILD + "/varmix")
    screen = pane.wait_for(7, 24, "       L O S T     M O U S E       ")
    expect_text(screen, 7, 24, "       L O S T     M O U S E       ", 0, 4)
    expect_text(screen, 10, 24, "      THAT YOUR MOUSE IS LOST      ", 14, 4)
    # The screen waits a moment before it takes keys: Space until it ends.
    deadline = time.time() + 20
    while not os.path.exists(os.path.join(pane.folder, "after")):
        if time.time() > deadline:
            raise Failure("the lost-mouse screen did not end")
        pane.keys("Space")
        time.sleep(0.5)
    pane.expect_given_back(0)


def scenario_viewer(pane):
    pane.start(BUILD + "/varguide")
    title = pane.wait_for_anywhere("C = TO CONTINUE")
    # The viewer is read with the keyboard alone: the mouse stays the
    # terminal's, so a drag selects text.
    if pane.mouse_flags() != "000000":
        raise Failure("varguide turned on a mouse mode: %s" % pane.mouse_flags())
    # Letters arrive with their case swapped while capitals are forced.
    pane.keys("c")
    intro = pane.wait_change(title)
    pane.keys("Space")
    menu = pane.wait_change(intro)
    pane.keys("b")
    pane.wait_change(menu)
    pane.keys("Space")
    # Characters only: blinking cells may be in another phase.
    pane.wait_for_characters(menu)
    pane.keys("x")
    pane.wait_change(menu)
    pane.keys("Space")
    pane.expect_given_back(0)


def in_game(pane):
    pane.start(BUILD + "/varmix")
    pane.wait_for(24, 36, "(SPACE BAR)")
    pane.keys("Space")
    pane.wait_for(5, 39, "T H E")


def scenario_interrupt(pane):
    in_game(pane)
    pane.keys("C-c")
    pane.expect_given_back(130)


def scenario_terminate(pane):
    in_game(pane)
    os.kill(pane.pid(), 15)
    pane.expect_given_back(143)


def scenario_hangup(pane):
    in_game(pane)
    os.kill(pane.pid(), 1)
    pane.expect_given_back(129)


def scenario_other_signals(pane):
    """Every signal that ends a process gives the terminal back first, then
    ends the program as that signal would."""
    for signal in (10, 12, 13, 14, 24):  # SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU
        in_game(pane)
        os.kill(pane.pid(), signal)
        pane.expect_given_back(128 + signal)


def scenario_crash(pane):
    """A crash restores the terminal from the prepared string and dies of its signal."""
    in_game(pane)
    os.kill(pane.pid(), 11)
    pane.expect_given_back(139)


def scenario_suspend(pane):
    """Ctrl-Z under a script that runs the game without exec: the whole job
    stops, so the shell gets its prompt back; fg paints the game again."""
    with open(os.path.join(pane.folder, "wrapper"), "w") as f:
        f.write("%s/varmix\nstatus=$?\necho \"after the game\" > wrapper-ended\nexit $status\n" % BUILD)
    pane.shell("sh ./wrapper")
    pane.wait_for(24, 36, "(SPACE BAR)")
    pane.keys("Space")
    pane.wait_for(5, 39, "T H E")
    pane.keys("C-z")
    pane.wait_for_anywhere("Stopped")
    pane.shell("stty -g > suspended")
    if pane.file("before") != pane.file("suspended"):
        raise Failure("stty settings not given back on Ctrl-Z")
    if pane.flags()[:2] != ["0", "0"]:
        raise Failure("the alternate screen or the mouse stayed on at Ctrl-Z")
    if os.path.exists(os.path.join(pane.folder, "wrapper-ended")):
        raise Failure("the script went on while the game was stopped")
    pane.shell("fg; echo $? > status; stty -g > after")
    pane.wait_for(5, 39, "T H E")  # painted again in full
    pane.keys("Space")
    pane.wait_for_anywhere("T O P   O F   T H E   L I N E")
    pane.keys("C-c")
    pane.expect_given_back(130)


def scenario_too_small(pane):
    pane.start(BUILD + "/varmix")
    pane.wait_for(1, 1, "Please make this terminal at least 80 x 25.")
    pane.tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
    pane.columns, pane.rows = 80, 25
    pane.wait_for(24, 36, "(SPACE BAR)")
    pane.keys("C-c")
    pane.expect_given_back(130)


SCENARIOS = {
    "game_80x25": (scenario_game_80x25, 80, 25, "xterm-256color"),
    "game_larger": (scenario_game_larger, 100, 31, "xterm-256color"),
    "older_mouse": (scenario_older_mouse, 80, 25, "xterm-256color"),
    "lost_mouse": (scenario_lost_mouse, 80, 25, "vt100"),
    "viewer": (scenario_viewer, 80, 25, "xterm-256color"),
    "interrupt": (scenario_interrupt, 80, 25, "xterm-256color"),
    "terminate": (scenario_terminate, 80, 25, "xterm-256color"),
    "hangup": (scenario_hangup, 80, 25, "xterm-256color"),
    "other_signals": (scenario_other_signals, 80, 25, "xterm-256color"),
    "crash": (scenario_crash, 80, 25, "xterm-256color"),
    "suspend": (scenario_suspend, 80, 25, "xterm-256color"),
    "too_small": (scenario_too_small, 70, 20, "xterm-256color"),
}


def main():
    global BUILD
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        return SKIP
    BUILD = os.path.abspath(sys.argv[1])
    run, columns, rows, term = SCENARIOS[sys.argv[2]]
    pane = Pane(columns, rows, term)
    try:
        run(pane)
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    finally:
        pane.close()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
