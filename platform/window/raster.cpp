// The text screen drawn cell by cell from the console font's bitmaps; only
// the cells whose look changed are drawn again.
#include "platform/window/raster.h"

#include <algorithm>

namespace window {

using platform::Cell;
using platform::CellLook;
using platform::CellPosition;
using platform::Screen;

namespace {

// Keeps a full-size pixel buffer of the text screen and copies parts of it, scaled, into a target
// surface. Picture::update asks presented_ which cells changed, repaints those through drawCell
// and returns the rectangle around them. A caller passes that rectangle to scaleInto, so update
// has to come first for the copy to show the current screen.
constexpr std::uint32_t opaque = 0xFF000000;

void drawCell(const ConsoleFont& font, const CellLook& look, std::uint32_t* topLeft) {
    const std::uint32_t fore = opaque | palette[look.foreground];
    const std::uint32_t back = opaque | palette[look.background];
    for (int y = 0; y < cellHeight; ++y) {
        std::uint32_t* line = topLeft + static_cast<std::ptrdiff_t>(y) * pictureWidth;
        for (int x = 0; x < cellWidth; ++x) line[x] = font.pixel(look.glyph, x, y) ? fore : back;
    }
}

}  // namespace

Picture::Picture() : pixels_(static_cast<std::size_t>(pictureWidth) * pictureHeight, opaque) {}

Rect Picture::update(const Screen& screen, const ConsoleFont& font, std::optional<CellPosition> mouseCursor,
                     bool blinkOn) {
    if (!presented_.update(screen, mouseCursor, blinkOn)) return Rect{};
    const platform::CellArea area = presented_.changedArea();
    for (int row = area.top; row <= area.bottom; ++row)
        for (int column = area.left; column <= area.right; ++column) {
            // The area is a bounding rectangle, so it can also hold cells that did not change.
            if (!presented_.changed(row, column)) continue;
            // Rows and columns count from 1: row 2, column 3 starts at 16 * 640 + 16 = pixel
            // 10256.
            drawCell(font, presented_.look(row, column),
                     pixels_.data() + static_cast<std::ptrdiff_t>((row - 1) * cellHeight) * pictureWidth +
                         (column - 1) * cellWidth);
        }
    // The area's bounds are inclusive, hence the + 1: columns 3 to 5 give x 16 and width 24.
    return Rect{(area.left - 1) * cellWidth, (area.top - 1) * cellHeight, (area.right - area.left + 1) * cellWidth,
                (area.bottom - area.top + 1) * cellHeight};
}

namespace {
// The first target pixel of picture pixel `at` along one axis.
int targetStart(int at, int offset, int placed, int size) {
    // Rounds up, to match the rounding down in scaleInto. With 640 pixels placed on 960, picture
    // pixel 1 starts at (960 + 639) / 640 = 2, as target pixel 1 still maps back to 0.
    return offset + static_cast<int>((static_cast<long long>(at) * placed + size - 1) / size);
}
}  // namespace

Rect scaleInto(const Picture& picture, const Rect& area, const Rect& placement, std::uint32_t* target, int pitch) {
    if (placement.width <= 0 || placement.height <= 0 || area.width <= 0 || area.height <= 0) return Rect{};
    const int x0 = targetStart(area.x, placement.x, placement.width, pictureWidth);
    // The exclusive end is the start of the next picture pixel, so neighbouring areas meet without
    // gap or overlap.
    const int x1 = targetStart(area.x + area.width, placement.x, placement.width, pictureWidth);
    const int y0 = targetStart(area.y, placement.y, placement.height, pictureHeight);
    const int y1 = targetStart(area.y + area.height, placement.y, placement.height, pictureHeight);
    for (int y = y0; y < y1; ++y) {
        const int sourceY =
            static_cast<int>(static_cast<long long>(y - placement.y) * pictureHeight / placement.height);
        const std::uint32_t* source = picture.pixels() + static_cast<std::ptrdiff_t>(sourceY) * pictureWidth;
        std::uint32_t* line = target + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = x0; x < x1; ++x)
            line[x] = source[static_cast<long long>(x - placement.x) * pictureWidth / placement.width];
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace window
