// What the terminal is to show of the PC screen at one moment: each cell's
// glyph and colours once blink and the mouse cursor are applied.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/frontend.h"
#include "platform/presented.h"
#include "platform/screen.h"

namespace terminal {

// A blank cell shows only its background: its foreground is `anyColour`.
inline constexpr std::uint8_t anyColour = 0xFF;

struct ShownCell {
    std::uint8_t character = 32;          // code page 437; blanks are always 32
    std::uint8_t foreground = anyColour;  // 0-15
    std::uint8_t background = 0;          // 0-7

    bool operator==(const ShownCell&) const = default;
};

using Frame = std::array<ShownCell, platform::screenRows * platform::screenColumns>;

// The cells as presented (blink and the mouse cursor applied), in the form
// the renderer compares.
void composeFrame(const platform::PresentedScreen& presented, Frame& frame);

}  // namespace terminal
