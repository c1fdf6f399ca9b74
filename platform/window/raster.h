// The text screen as the window shows it: 80 x 25 cells of 8 x 16 pixels in
// the PC's sixteen text colours, blinking cells and the mouse cursor cell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/frontend.h"
#include "platform/presented.h"
#include "platform/screen.h"
#include "platform/window/geometry.h"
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

// The picture's pixels, pictureWidth x pictureHeight values of 0xAARRGGBB
// row by row, kept up to date cell by cell.
class Picture {
public:
    Picture();
    // Draws the cells whose look changed since the last update; returns the
    // pixels that changed (empty when none did). Cheap when nothing changed.
    Rect update(const platform::Screen& screen, const ConsoleFont& font,
                std::optional<platform::CellPosition> mouseCursor, bool blinkOn);
    const std::uint32_t* pixels() const { return pixels_.data(); }
    std::uint32_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * pictureWidth + x)]; }
    // What the picture shows: whether blinking cells are among it.
    const platform::PresentedScreen& presented() const { return presented_; }

private:
    std::vector<std::uint32_t> pixels_;
    platform::PresentedScreen presented_;
};

// Copies `area` of the picture (in picture pixels), scaled to the picture's
// `placement` in a target of 32-bit 0x..RRGGBB pixels with `pitch` pixels a
// row; target pixel (x, y) shows the picture pixel it falls in. Returns the
// target pixels written.
Rect scaleInto(const Picture& picture, const Rect& area, const Rect& placement, std::uint32_t* target, int pitch);

}  // namespace window
