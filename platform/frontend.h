// What a front-end (terminal, window, headless) supplies to the platform, and
// nothing more: it presents cells, delivers raw input events, tells the time
// and sleeps. All behaviour (writing rules, type-ahead, the mouse driver, the
// tone queue) lives in the platform above it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace platform {

struct InputEvent {
    enum class Kind : std::uint8_t {
        character,     // `character`, a code page 437 code; `shift` for letters
        special,       // `special`: a cursor, editing or function key, with `held`
        alt,           // Alt with the letter or digit `character`
        modifier,      // Shift, Ctrl or Alt alone: ends waitSeconds, types nothing
        mouseMove,     // the pointer is over (`column`, `row`)
        mousePress,    // `button` (0 left, 1 right) went down at (`column`, `row`)
        mouseRelease,  // `button` went up at (`column`, `row`)
    };
    Kind kind = Kind::character;
    std::uint8_t character = 0;
    SpecialKey special = SpecialKey::up;
    KeyHeld held = KeyHeld::none;
    Shift shift = Shift::unknown;
    int button = 0;
    int column = 1;  // 1-80
    int row = 1;     // 1-25

    bool operator==(const InputEvent&) const = default;

    static InputEvent key(std::uint8_t c, Shift s = Shift::unknown) {
        InputEvent e;
        e.kind = Kind::character;
        e.character = c;
        e.shift = s;
        return e;
    }
    static InputEvent specialKey(SpecialKey k, KeyHeld h = KeyHeld::none) {
        InputEvent e;
        e.kind = Kind::special;
        e.special = k;
        e.held = h;
        return e;
    }
    static InputEvent mouse(Kind kind, int button, int column, int row) {
        InputEvent e;
        e.kind = kind;
        e.button = button;
        e.column = column;
        e.row = row;
        return e;
    }
};

struct CellPosition {
    int row = 1;
    int column = 1;

    bool operator==(const CellPosition&) const = default;
};

// Thrown to end the program with exit status `status`: by endProgram and
// failureReport, and by a front-end from collectInput or sleepUntil when the
// player ends the program from outside (the window closed, Ctrl-C, a signal).
// runProgram catches it; the front-end is then presented the last screen
// once more and destroyed by its owner, which gives the terminal back.
struct ProgramEnd {
    int status;
};

// The contract between the platform and a front-end (terminal, window, web,
// headless, or a recorder wrapped around one of them).
//
// Threading: the platform calls every member on the program's one thread,
// never two at once, and never from a signal handler. A front-end that keeps
// threads of its own (an event thread, a sound thread) hands their work over
// through its own queue.
//
// Time: monotonicNow() is the one clock of the program's timing (delays,
// waits, tones, blink). A front-end may run on real time or on a virtual
// clock of its own (the headless one does), as long as monotonicNow() never
// goes back and sleepUntil() moves it forward.
//
// Which members may block: only sleepUntil. Every other member returns at
// once, whatever the display or the input source is doing.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // Shows the screen as it stands. `mouseCursor` is the cell under the
    // mouse cursor while the driver shows it, empty while it is hidden;
    // platform::lookOf (platform/display.h) says how every cell looks,
    // blink and the cursor included. Called before every collectInput and at
    // the end of the program, so it must be cheap when nothing changed
    // (compare screen.changes() and the cursor with what was shown last).
    // A front-end that shows blinking cells keeps them changing at
    // platform::nextBlinkChange while the program sleeps (see sleepUntil).
    virtual void present(const Screen& screen, std::optional<CellPosition> mouseCursor) = 0;

    // Appends to `events` the input that has arrived since the last call, in
    // the order it arrived, with mouse positions in cells of the 80 x 25
    // screen (rows 1-25, columns 1-80). Never blocks. May throw ProgramEnd
    // when the player ended the program from outside.
    virtual void collectInput(std::vector<InputEvent>& events) = 0;

    // Blocks until input may have arrived or monotonicNow() reaches
    // `deadline`, whichever is first, using no CPU while it waits. It may
    // return early (a signal, a blink change, its own deadlines) and the
    // platform then looks and sleeps again, so returning early is always
    // safe; returning late only makes the program late. A deadline in the
    // past returns at once. While a blinking cell is shown it wakes itself at
    // the blink changes to present them. May throw ProgramEnd.
    virtual void sleepUntil(Micros deadline) = 0;

    // A clock in microseconds that never goes back (its zero is arbitrary).
    virtual Micros monotonicNow() = 0;

    // The local date and time of day now. Read once, when the program starts;
    // from then on the platform advances it with monotonicNow(), so a wall
    // clock set forward or back while the program runs changes nothing.
    virtual WallClock wallClock() = 0;

    // Whether the player has a mouse at all: answers resetMouse, each time
    // the program resets the mouse driver. Never blocks.
    virtual bool mouseAvailable() = 0;

    // Called once a data file at `path` was replaced: a front-end that keeps
    // the files somewhere else as well (the browser's storage) makes the
    // change last there. Returns the failure message, or empty.
    virtual std::string fileReplaced(const std::string& path) {
        (void)path;
        return {};
    }
};

}  // namespace platform
