// What the terminal is to show of the PC screen at one moment: each cell's
// glyph and colours once blink and the mouse cursor are applied.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/frontend.h"
#include "platform/screen.h"

namespace terminal {

// A blank cell shows only its background: its foreground is `anyColour`.
inline constexpr std::uint8_t anyColour = 0xFF;

struct ShownCell {
    std::uint8_t character = 32;  // code page 437; blanks are always 32
    std::uint8_t foreground = anyColour;  // 0-15
    std::uint8_t background = 0;  // 0-7

    bool operator==(const ShownCell&) const = default;
};

using Frame = std::array<ShownCell, platform::screenRows * platform::screenColumns>;

// The PC shows a blinking foreground for 16 frames of 70 a second, then hides
// it for 16: shown and hidden about twice a second.
inline constexpr platform::Micros blinkPhaseMicros = 228'571;
inline bool blinkShownAt(platform::Micros now) { return (now / blinkPhaseMicros) % 2 == 0; }
inline platform::Micros nextBlinkChange(platform::Micros now) { return (now / blinkPhaseMicros + 1) * blinkPhaseMicros; }

// Whether any cell of the screen blinks.
bool anyBlink(const platform::Screen& screen);

// The cells as shown: blinking cells without their foreground in the hidden
// phase, the mouse cursor's cell in reversed colours.
void composeFrame(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor,
                  bool blinkShown, Frame& frame);

}  // namespace terminal
