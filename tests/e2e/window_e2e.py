#!/usr/bin/env python3
"""The window programs end to end under Xvfb.

Starts a virtual X display, runs varmix-window or varguide-window in a
scratch folder, drives it with xdotool (keys and clicks as real input),
takes screenshots with ImageMagick's import and checks chosen cells pixel by
pixel against the PC palette and the glyph bitmaps of the console font,
which this script reads on its own. Closing is done as a window manager does
it, with a WM_DELETE_WINDOW message.

    window_e2e.py BUILD_DIR SCENARIO SHOTS_DIR

Exits 77 (skipped) when Xvfb is not installed.
"""

import ctypes
import ctypes.util
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
FONT = "/usr/share/consolefonts/default8x16.psf.gz"
SCALE = 2  # a 1600 x 1000 display holds the picture twice over

# The PC text palette.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]


class Failure(Exception):
    pass


def read_font(path):
    """The glyphs of a PSF1 or PSF2 font: a list of 16 rows of 8 bits each."""
    data = gzip.open(path).read()
    if data[:2] == b"\x36\x04":
        count = 512 if data[2] & 1 else 256
        height, offset, row_bytes = data[3], 4, 1
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, header, _, count, _, height, width = struct.unpack_from("<7I", data, 4)
        offset, row_bytes = header, (width + 7) // 8
    else:
        raise Failure("not a PSF font: " + path)
    glyph_bytes = height * row_bytes
    return [[data[offset + g * glyph_bytes + y * row_bytes] for y in range(height)] for g in range(count)]


GLYPHS = None


def glyph_pixel(code, x, y):
    return (GLYPHS[code][y] >> (7 - x)) & 1


class Cell:
    """A cell expected on the screen: character code, foreground, background."""

    def __init__(self, row, column, code, fore, back):
        self.row, self.column, self.code, self.fore, self.back = row, column, code, fore, back

    def mismatches(self, shot, placement):
        wrong = 0
        for y in range(16):
            for x in range(8):
                colour = self.fore if glyph_pixel(self.code, x, y) else self.back
                px, py = window_point(placement, (self.column - 1) * 8 + x, (self.row - 1) * 16 + y)
                if shot.pixel(px, py) != PALETTE[colour]:
                    wrong += 1
        return wrong

    def __str__(self):
        return "row %d column %d: code %d in %d on %d" % (self.row, self.column, self.code, self.fore, self.back)


def window_point(placement, x, y):
    """The first window pixel that shows picture pixel (x, y), the picture
    being scaled up to `placement` (left, top, width, height), each window
    pixel showing the picture pixel it falls in."""
    left, top, width, height = placement
    return left + (x * width + 639) // 640, top + (y * height + 399) // 400


def text(row, column, chars, fore, back):
    """Cells for a text of code page 437 characters (a str of codes 0-255)."""
    return [Cell(row, column + i, ord(c), fore, back) for i, c in enumerate(chars)]


def cursor_over(row, column, code, fore, back):
    """The mouse cursor cell: the cell's character, the three colour bits of
    its foreground and background inverted, brightness dropped."""
    return [Cell(row, column, code, ~fore & 7, ~back & 7)]


class Shot:
    def __init__(self, ppm):
        # P6 header: magic, width, height, maximum, then the pixels.
        fields, at = [], 0
        while len(fields) < 4:
            while ppm[at:at + 1].isspace():
                at += 1
            start = at
            while not ppm[at:at + 1].isspace():
                at += 1
            fields.append(ppm[start:at])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure("unexpected screenshot format")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = ppm[at + 1:]

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.pixels[at:at + 3])


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def xlib():
    """libX11, its display's opening and closing declared."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def display_reachable(display_name):
    """Whether an X client can open the display now."""
    x11 = xlib()
    display = x11.XOpenDisplay(display_name.encode())
    if display:
        x11.XCloseDisplay(display)
    return bool(display)


def system_pointer_visible(display_name):
    """Whether the X server's pointer image has any pixel that is not clear."""
    x11 = xlib()
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise Failure("cannot open display " + display_name)
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        raise Failure("no pointer image")
    count = image.contents.width * image.contents.height
    visible = any((image.contents.pixels[i] >> 24) & 0xFF for i in range(count))
    x11.XFree(image)
    x11.XCloseDisplay(display)
    return visible


class X11Close:
    """Sends WM_DELETE_WINDOW, as a window manager does for the close button."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ctypes.c_byte * ctypes.sizeof(ctypes.c_long) * 24)]

    @staticmethod
    def close(display_name, window):
        x11 = xlib()
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(display_name.encode())
        if not display:
            raise Failure("cannot open display " + display_name)
        buffer = (ctypes.c_byte * (ctypes.sizeof(ctypes.c_long) * 24))()
        message = X11Close.ClientMessage.from_buffer(buffer)
        message.type = 33  # ClientMessage
        message.window = window
        message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        message.format = 32
        message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        message.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, window, 0, 0, ctypes.addressof(buffer))
        x11.XFlush(display)
        x11.XCloseDisplay(display)


class Session:
    """One program in a window on its own virtual display."""

    def __init__(self, program, folder, shots, name):
        self.folder, self.shots, self.name = folder, shots, name
        self.shot_count = 0
        self.placement = (0, 0, 640 * SCALE, 400 * SCALE)
        self.size = (640 * SCALE, 400 * SCALE)
        self.xvfb_log = os.path.join(folder, "xvfb-%s.txt" % name)
        self.stderr_path = os.path.join(folder, "stderr.txt")
        title = os.path.basename(program).replace("-window", "")
        # CI twice saw a program find no usable X display on a new Xvfb that
        # took clients before and after; it never happened here. Such a
        # start is made once more on a new display, and said.
        for attempt in range(2):
            self.start_xvfb()
            self.env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy")
            # In a sanitizer build the desktop libraries' own leaks at exit would
            # turn the exit status into 1.
            self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
            self.stderr = open(self.stderr_path, "wb")
            self.process = subprocess.Popen([program], cwd=folder, env=self.env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=self.stderr)
            try:
                self.window = self.find_window(title)
                break
            except Failure as failure:
                # A start that failed leaves neither program nor display behind.
                if self.process.poll() is None:
                    self.process.kill()
                    self.process.wait()
                self.stderr.close()
                self.xvfb.terminate()
                self.xvfb.wait()
                if attempt == 1 or "no X11 or Wayland display is reachable" not in str(failure):
                    raise
                print("started again: %s" % failure)
        # The window takes the keyboard, as when the player clicks it; the
        # pointer rests over it.
        self.xdotool("windowfocus", "--sync", str(self.window))
        self.move_to(13, 40)

    def start_xvfb(self):
        """A virtual display of its own, known to take clients before the
        program starts: a server that could not keep its display number is
        started again, up to three times. It does not reset when its last
        client leaves, as the check's own connection does just before the
        program's."""
        for attempt in range(3):
            read, write = os.pipe()
            with open(self.xvfb_log, "wb") as log:
                self.xvfb = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                     "-noreset"],
                    pass_fds=[write], stdout=subprocess.DEVNULL, stderr=log)
            os.close(write)
            number = b""
            while not number.endswith(b"\n"):
                chunk = os.read(read, 16)
                if not chunk:
                    break
                number += chunk
            os.close(read)
            self.display = ":" + number.decode().strip()
            if number and display_reachable(self.display):
                return
            self.xvfb.kill()
            self.xvfb.wait()
        raise Failure("Xvfb did not start: " + self.xvfb_text())

    def xvfb_text(self):
        with open(self.xvfb_log, "rb") as f:
            return f.read().decode(errors="replace")[-2000:]

    def find_window(self, title):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", "^%s$" % title], env=self.env,
                                   capture_output=True, text=True).stdout.split()
            if found:
                return int(found[0])
            if self.process.poll() is not None:
                raise Failure("the program ended before its window opened: %s(display %s %s; Xvfb said %r)"
                              % (self.stderr_text(), self.display,
                                 "reachable" if display_reachable(self.display) else "unreachable",
                                 self.xvfb_text()))
            time.sleep(0.1)
        raise Failure("no window titled " + title)

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, check=True)

    def key(self, *names):
        for name in names:
            self.xdotool("key", "--delay", "30", name)
            time.sleep(0.1)

    def move_to(self, row, column):
        x, y = window_point(self.placement, (column - 1) * 8 + 4, (row - 1) * 16 + 8)  # mid-cell
        self.xdotool("mousemove", "--window", str(self.window), str(x), str(y))

    def click(self, row, column):
        self.move_to(row, column)
        time.sleep(0.1)
        self.xdotool("click", "1")

    def resize(self, width, height, placement):
        """Resizes the window; the picture is expected at `placement`."""
        self.xdotool("windowsize", "--sync", str(self.window), str(width), str(height))
        self.size, self.placement = (width, height), placement

    def close(self):
        X11Close.close(self.display, self.window)

    def screenshot(self):
        ppm = subprocess.run(["import", "-silent", "-window", str(self.window), "-depth", "8", "ppm:-"], env=self.env,
                             capture_output=True, check=True).stdout
        return ppm, Shot(ppm)

    def save(self, ppm, label):
        self.shot_count += 1
        path = os.path.join(self.shots, "%s-%02d-%s.png" % (self.name, self.shot_count, label))
        subprocess.run(["convert", "ppm:-", path], input=ppm, check=True)
        return path

    def expect(self, label, cells, timeout=15):
        """Waits until every cell shows as expected; fails naming the cells that do not."""
        deadline = time.monotonic() + timeout
        while True:
            ppm, shot = self.screenshot()
            if (shot.width, shot.height) != self.size:
                raise Failure("the window is %dx%d" % (shot.width, shot.height))
            wrong = [(cell, cell.mismatches(shot, self.placement)) for cell in cells]
            wrong = [(cell, count) for cell, count in wrong if count]
            if not wrong:
                print("ok: %s (%d cells), %s" % (label, len(cells), self.save(ppm, label)))
                return
            if time.monotonic() > deadline or self.process.poll() is not None:
                path = self.save(ppm, label + "-failed")
                report = "; ".join("%s: %d of 128 pixels differ" % (c, n) for c, n in wrong[:6])
                raise Failure("%s: %s (screenshot %s)" % (label, report, path))
            time.sleep(0.2)

    def shows(self, cells):
        _, shot = self.screenshot()
        return all(cell.mismatches(shot, self.placement) == 0 for cell in cells)

    def wait_exit(self, timeout=15):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def stderr_text(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def finish(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()
        self.xvfb.terminate()
        self.xvfb.wait()


def expect_exit(session, program, how):
    """Exit status 0, and on standard error at most the one line about the
    sound device, after the window closed."""
    status = session.wait_exit()
    if status != 0:
        raise Failure("exit status %d %s; standard error: %r" % (status, how, session.stderr_text()))
    lines = session.stderr_text().splitlines()
    if len(lines) > 1 or any(not line.startswith(program + ": ") for line in lines):
        raise Failure("unexpected output on standard error: %r" % lines)


def wait_until(condition, timeout=10):
    """Whether `condition` holds within `timeout` seconds, looking every tenth of a second."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def write_file(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def read_file(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


# The computer picture of the title and closing screens.
def computer_cells():
    return (text(2, 26, "\xdb" * 3, 7, 1)           # the monitor case: full blocks
            + text(3, 28, "\xb0", 7, 0)             # the monitor screen: light shade
            + text(12, 48, "\xfe \xfe", 0, 7)       # buttons
            + text(16, 16, "\xda\xc4", 4, 7)        # the system unit's frame corner
            + text(22, 67, "\xd9", 4, 7)
            + text(17, 19, "PC", 0, 4)
            + text(21, 18, "\xf0", 0, 7)
            + text(18, 55, "\xcd\xcd\xcd\xcd\xed", 4, 0))


def scenario_title(build, folder, shots):
    """The title screen, its blinking drive light, a key, and closing the window."""
    s = Session(os.path.join(build, "varmix-window"), folder, shots, "title")
    try:
        name = subprocess.run(["xdotool", "getwindowname", str(s.window)], env=s.env, capture_output=True,
                              text=True).stdout.strip()
        if name != "varmix":
            raise Failure("window title %r" % name)
        s.expect("title", computer_cells()
                 + text(6, 32, "   K E L V O R N   ", 15, 4)
                 + text(8, 32, "  P R E S E N T S  ", 15, 4)
                 + text(24, 36, "(SPACE BAR)", 7, 0))
        # The drive light blinks: shown, then hidden, then shown again.
        light = text(18, 54, "\xfe", 2, 0)
        s.expect("drive-light-on", light)
        s.expect("drive-light-off", text(18, 54, "\xfe", 0, 0))
        s.expect("drive-light-on-again", light)
        s.key("Escape")  # any key, Escape included, leads on
        s.expect("title-second-stage", text(4, 30, "\xdb" * 23, 7, 7)
                 + text(7, 32, "    V A R M I X    ", 0, 7)
                 + text(9, 32, "    VERSION 1.0    ", 4, 7)
                 + text(24, 36, "(SPACE BAR)", 7, 0))
        s.close()
        expect_exit(s, "varmix", "after closing the window")
    finally:
        s.finish()


def scenario_close_in_game(build, folder, shots):
    """Closing the window during play ends the program at once with status 0."""
    write_file(folder, "OPTIONS.DAT", b"5,4000\r\n")
    write_file(folder, "TOPSCORE.DAT", b"0,0,0,0,0,0,0,0,0,0\r\n")
    s = Session(os.path.join(build, "varmix-window"), folder, shots, "close")
    try:
        s.expect("title", text(6, 32, "   K E L V O R N   ", 15, 4))
        s.key("space", "space", "space")
        s.expect("options", text(3, 30, "G A M E   O P T I O N S", 11, 0))
        s.click(19, 29)
        s.expect("playfield", text(2, 62, "SCORE:", 0, 7))
        s.close()
        expect_exit(s, "varmix", "after closing the window")
        if read_file(folder, "OPTIONS.DAT") != b"5,4000\r\n":
            raise Failure("OPTIONS.DAT changed: %r" % read_file(folder, "OPTIONS.DAT"))
    finally:
        s.finish()


def scenario_resize(build, folder, shots):
    """A resized window keeps the picture's aspect, centred, and clicks still
    land on the cells under the pointer."""
    write_file(folder, "OPTIONS.DAT", b"5,4000\r\n")
    write_file(folder, "TOPSCORE.DAT", b"0,0,0,0,0,0,0,0,0,0\r\n")
    s = Session(os.path.join(build, "varmix-window"), folder, shots, "resize")
    title = text(2, 26, "\xdb" * 3, 7, 1) + text(16, 16, "\xda\xc4", 4, 7) + text(6, 32, "   K E L V O R N   ", 15, 4)
    black_band = [Cell(1, 1, 219, 0, 0)]
    try:
        s.expect("title", title)
        s.resize(1000, 400, (180, 0, 640, 400))
        s.expect("title-wide", title)
        # The system pointer shows over the black band, not over the picture.
        s.xdotool("mousemove", "--window", str(s.window), "90", "200")
        if not wait_until(lambda: system_pointer_visible(s.display)):
            raise Failure("the system pointer is hidden over the black band")
        s.move_to(13, 40)
        if not wait_until(lambda: not system_pointer_visible(s.display)):
            raise Failure("the system pointer shows over the picture")
        s.placement = (0, 0, 180, 400)  # the band on the left is black
        s.expect("title-wide-band", black_band)
        s.resize(1400, 700, (140, 0, 1120, 700))
        s.expect("title-wide-scaled", title)
        s.key("space", "space", "space")
        s.expect("options", text(3, 30, "G A M E   O P T I O N S", 11, 0) + text(18, 28, "\xda\xc4\xbf", 12, 0))
        s.resize(700, 900, (0, 231, 700, 437))
        s.expect("options-tall", text(3, 30, "G A M E   O P T I O N S", 11, 0) + text(18, 28, "\xda\xc4\xbf", 12, 0))
        s.click(19, 29)
        s.expect("playfield-tall", text(2, 62, "SCORE:", 0, 7) + text(4, 7, "\xc9\xcd\xcd\xcd\xcb", 1, 0))
        s.close()
        expect_exit(s, "varmix", "after closing the window")
    finally:
        s.finish()


def scenario_game(build, folder, shots):
    """A whole run: title, notice, options chosen by clicks, a one-minute game,
    the end-of-game menu, the top ten and the closing screen."""
    write_file(folder, "OPTIONS.DAT", b"5,18000\r\n")
    write_file(folder, "TOPSCORE.DAT", b"5000,4000,3000,2000,1000,0,0,0,0,0\r\n")
    s = Session(os.path.join(build, "varmix-window"), folder, shots, "game")
    try:
        s.expect("title", text(6, 32, "   K E L V O R N   ", 15, 4))
        s.key("space", "space")
        s.expect("notice", text(4, 6, "\xc9\xcd", 0, 7) + text(20, 75, "\xbc", 0, 7)
                 + text(6, 17, "T O P   O F   T H E", 4, 7)
                 + text(16, 33, "T H A N K   Y O U", 0, 7)
                 + text(23, 35, " (SPACE BAR)", 7, 0))
        s.key("space")
        options_menu = (text(2, 27, "\xc9\xcd", 15, 0)
                        + text(3, 30, "G A M E   O P T I O N S", 11, 0)
                        + text(6, 28, "\xda\xc4\xbf", 12, 0)
                        + text(7, 29, "\xfb", 15, 0)
                        + text(7, 33, "SET NEW GAME TIME", 13, 0)
                        + text(19, 33, "P L A Y   V A R M I X", 10, 0))
        # The menu places the mouse cursor at row 4, column 25 and shows it.
        s.expect("options-menu", options_menu + cursor_over(4, 25, 0, 15, 0))
        s.click(7, 29)  # SET NEW GAME TIME
        s.expect("time-menu", text(3, 26, "S E L E C T   G A M E   T I M E", 9, 0)
                 + text(8, 6, "\xda\xc4\xbf", 13, 0)
                 + text(9, 10, "01", 10, 0) + text(9, 12, " MIN.", 9, 0))
        s.click(9, 7)  # 01 MIN.
        s.expect("options-menu-again", options_menu)
        s.click(19, 29)  # PLAY VARMIX
        s.expect("playfield", text(1, 1, "\xda\xc4\xc4\xc4\xbf", 15, 0)
                 + text(1, 7, "\xc9\xcd", 1, 7) + text(1, 27, "\xcb", 1, 7)
                 + text(2, 10, "MIN:", 0, 7) + text(2, 18, "SEC:", 0, 7)
                 + text(2, 32, "TIME OUTS REMAINING:", 0, 7) + text(2, 54, "5", 4, 7)
                 + text(2, 62, "SCORE:", 0, 7)
                 + text(5, 3, "T", 10, 0) + text(13, 3, "V", 10, 0) + text(23, 3, "X", 10, 0)
                 + text(4, 7, "\xc9\xcd\xcd\xcd\xcb", 1, 0) + text(6, 7, "\xcc", 1, 0) + text(6, 11, "\xce", 1, 0)
                 + text(24, 75, "\xca\xcd\xcd\xcd\xbc", 1, 0)
                 + text(5, 7, "\xba", 1, 0) + text(5, 76, "\xdb\xdb\xdb", 8, 0) + text(23, 76, "\xdb\xdb\xdb", 8, 0)
                 # The game parks the mouse cursor in the small frame, row 2, column 3.
                 + cursor_over(2, 3, 0, 15, 0))
        # The minute runs out; VARMIX crossed the wall or not, the menu follows.
        deadline = time.monotonic() + 90
        end_menu = text(2, 30, "(", 0, 7) + text(2, 31, "PLAY", 4, 7) + text(2, 35, ")", 0, 7) + text(2, 52, "QUIT", 4, 7)
        bonus = text(20, 29, "HIT SPACE BAR TO UPDATE SCORE", 4, 7)
        while not s.shows(end_menu):
            if s.shows(bonus):
                s.expect("bonus", bonus + text(8, 26, "   C O N G R A T U L A T I O N S   ", 0, 7))
                s.key("space")
            if time.monotonic() > deadline or s.process.poll() is not None:
                s.expect("end-of-game-menu", end_menu, timeout=0)
            time.sleep(0.5)
        s.expect("end-of-game-menu", end_menu + cursor_over(2, 28, 0, 1, 7), timeout=5)
        s.click(2, 53)  # QUIT
        s.expect("top-ten", text(2, 20, "\xda\xc4", 14, 6) + text(4, 62, "\xd9", 14, 6)
                 + text(3, 21, "*", 14, 6)
                 + text(3, 24, "T H E   T O P   T E N   S C O R E S", 0, 6)
                 + text(7, 14, "1ST PLACE:", 0, 6) + text(7, 25, "    5,000", 0, 6)
                 + text(7, 49, "2ND PLACE:", 0, 6) + text(7, 60, "    4,000", 0, 6)
                 + text(23, 48, "10TH PLACE:", 0, 6) + text(23, 60, "        0", 0, 6)
                 + text(22, 76, "\xda\xc4\xbf", 4, 0) + text(23, 77, "\xfb", 15, 0)
                 # The mouse cursor waits at row 20, column 77.
                 + cursor_over(20, 77, 32, 7, 0))
        s.click(23, 77)  # the tick mark
        s.expect("the-end", computer_cells() + text(7, 32, "   T H E   E N D   ", 15, 4))
        s.key("space")
        expect_exit(s, "varmix", "after the closing screen")
        if read_file(folder, "OPTIONS.DAT") != b"1,18000\r\n":
            raise Failure("the one-minute choice did not reach OPTIONS.DAT: %r" % read_file(folder, "OPTIONS.DAT"))
    finally:
        s.finish()


def scenario_viewer(build, folder, shots):
    """The viewer's letters under forced capitals, with Caps Lock on."""
    s = Session(os.path.join(build, "varguide-window"), folder, shots, "viewer")
    title = (text(2, 2, "\xc9\xcd", 4, 7) + text(3, 10, "\xc9\xcd", 7, 4) + text(4, 72, "\xdb", 0, 7)
             + text(5, 22, "         T H E    V A R M I X         ", 15, 4)
             + text(22, 20, "C = TO CONTINUE   - OR -   X = EXIT TO DOS", 0, 7))
    try:
        s.expect("viewer-title", title)
        # The viewer takes no mouse: the system pointer stays over its picture.
        s.move_to(13, 40)
        if not wait_until(lambda: system_pointer_visible(s.display)):
            raise Failure("the system pointer is hidden over the viewer's picture")
        s.key("Caps_Lock")
        # Caps Lock with Shift types a small x; forced capitals keep it small,
        # so it is rejected. Then c with Caps Lock is a capital C: on.
        # Had the small x been taken for X, the exit screen would end the
        # program at the c, and the introduction would never show.
        s.key("shift+x")
        s.expect("viewer-title-after-shift-x", title)
        s.key("c")
        s.expect("viewer-introduction", text(2, 2, "\xb0" * 3, 4, 0) + text(4, 2, "\xb0\xb0\xb1\xb1\xb2", 4, 0)
                 + text(6, 10, "    T H E   V A R M I X   I S   T O P   S H A R E W A R E     ", 15, 0)
                 + text(20, 10, "             HIT SPACE BAR  - OR -  HIT X TO EXIT             ", 7, 0))
        s.key("x")
        s.expect("viewer-exit", text(4, 5, "\xc9\xcd", 15, 4))
        s.key("Caps_Lock", "space")
        expect_exit(s, "varguide", "after the exit screen")
    finally:
        s.finish()


SCENARIOS = {
    "title": scenario_title,
    "close_in_game": scenario_close_in_game,
    "game": scenario_game,
    "resize": scenario_resize,
    "viewer": scenario_viewer,
}


def main():
    build, scenario, shots = sys.argv[1], sys.argv[2], sys.argv[3]
    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed: skipped")
        return SKIPPED
    for tool in ("xdotool", "import", "convert"):
        if shutil.which(tool) is None:
            print("missing tool: " + tool)
            return 1
    global GLYPHS
    GLYPHS = read_font(FONT)
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="varmix-window-") as folder:
        try:
            SCENARIOS[scenario](build, folder, shots)
        except Failure as failure:
            print("FAILED: %s" % failure)
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
