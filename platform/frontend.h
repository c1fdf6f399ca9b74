// What a front-end (terminal, window, headless) supplies to the platform, and
// nothing more: it presents cells, delivers raw input events, tells the time
// and sleeps. All behaviour (writing rules, type-ahead, the mouse driver, the
// tone queue) lives in the platform above it.
#pragma once

#include <cstdint>
#include <optional>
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
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // Shows the screen as it stands. `mouseCursor` is the cell under the mouse
    // cursor while the driver shows it (draw it in reversed colours). Called
    // whenever the program polls or waits; cheap when nothing changed.
    virtual void present(const Screen& screen, std::optional<CellPosition> mouseCursor) = 0;

    // Appends the input that has arrived since the last call. Never blocks.
    virtual void collectInput(std::vector<InputEvent>& events) = 0;

    // Blocks until input may have arrived or monotonicNow() reaches deadline,
    // whichever comes first; may return early. Uses no CPU while it waits.
    virtual void sleepUntil(Micros deadline) = 0;

    // A clock that never goes back, in microseconds.
    virtual Micros monotonicNow() = 0;

    // The date and the time of day.
    virtual WallClock wallClock() = 0;

    // Whether presses of a mouse can be reported at all (answers resetMouse).
    virtual bool mouseAvailable() = 0;
};

}  // namespace platform
