// The text screen as the window shows it: 80 x 25 cells of 8 x 16 pixels in
// the PC's sixteen text colours, blinking cells and the mouse cursor cell.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/screen.h"
#include "platform/window/psf.h"

namespace window {

inline constexpr int cellWidth = 8;
inline constexpr int cellHeight = 16;
inline constexpr int pictureWidth = platform::screenColumns * cellWidth;  // 640
inline constexpr int pictureHeight = platform::screenRows * cellHeight;   // 400

// The colours of the PC text palette as 0xRRGGBB: 0 black to 15 bright white,
// with 6 brown rather than dark yellow.
inline constexpr std::uint32_t palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The VGA blinks text every 16 frames of its 70.086 Hz text mode refresh:
// 228 ms shown, 228 ms hidden.
inline constexpr platform::Micros blinkHalfPeriodMicros = 228'291;

// Whether blinking foregrounds are shown at `now`.
inline bool blinkShown(platform::Micros now) { return (now / blinkHalfPeriodMicros) % 2 == 0; }
// The next time after `now` at which blinking cells change.
inline platform::Micros nextBlinkChange(platform::Micros now) {
    return (now / blinkHalfPeriodMicros + 1) * blinkHalfPeriodMicros;
}

bool hasBlinkingCells(const platform::Screen& screen);

// Draws the whole screen into `pixels`, pictureWidth x pictureHeight values of
// 0xAARRGGBB, row by row. A blinking cell shows its foreground only while
// `blinkOn`; the mouse cursor cell has its colours swapped.
void drawScreen(const platform::Screen& screen, const ConsoleFont& font,
                std::optional<platform::CellPosition> mouseCursor, bool blinkOn, std::uint32_t* pixels);

}  // namespace window
