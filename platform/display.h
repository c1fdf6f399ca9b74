// What every front-end shows the same way: when blinking cells are shown,
// and how a cell looks, under the mouse cursor or not. A front-end turns a
// CellLook into pixels or terminal colours; it decides nothing about looks.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/screen.h"

namespace platform {

// The VGA blinks text every 16 frames of its 70.086 Hz text refresh: 228 ms
// shown, 228 ms hidden, counted from the monotonic clock's zero.
inline constexpr Micros blinkHalfPeriodMicros = 228'291;

// Whether blinking cells show their glyph at `now`.
constexpr bool blinkShown(Micros now) { return (now / blinkHalfPeriodMicros) % 2 == 0; }
// The first moment after `now` at which blinking cells change.
constexpr Micros nextBlinkChange(Micros now) { return (now / blinkHalfPeriodMicros + 1) * blinkHalfPeriodMicros; }

// Whether any cell of the screen blinks.
bool anyBlink(const Screen& screen);

// How a cell looks: a glyph in one colour on another.
struct CellLook {
    std::uint8_t glyph = 32;      // code page 437
    std::uint8_t foreground = 7;  // 0-15
    std::uint8_t background = 0;  // 0-7

    bool operator==(const CellLook&) const = default;
};

// A blinking cell in its hidden phase is a blank in its background colour.
// Under the mouse cursor the PC mouse driver's default text cursor applies
// (screen mask 0x77FF, cursor mask 0x7700): the glyph stays, intensity and
// blink are cleared and the three colour bits of the foreground and of the
// background are inverted, so the cursor cell never blinks and always differs
// from the cells around it.
CellLook lookOf(const Cell& cell, bool underCursor, bool blinkOn);

}  // namespace platform
