// The text screen drawn cell by cell from the console font's bitmaps.
#include "platform/window/raster.h"

#include <utility>

namespace window {

using platform::Cell;
using platform::CellPosition;
using platform::Screen;

bool hasBlinkingCells(const Screen& screen) {
    for (int row = 1; row <= platform::screenRows; ++row)
        for (int column = 1; column <= platform::screenColumns; ++column)
            if (screen.cell(row, column).blink) return true;
    return false;
}

namespace {

constexpr std::uint32_t opaque = 0xFF000000;

void drawCell(const ConsoleFont& font, int code, std::uint32_t fore, std::uint32_t back, std::uint32_t* topLeft) {
    for (int y = 0; y < cellHeight; ++y) {
        std::uint32_t* line = topLeft + static_cast<std::ptrdiff_t>(y) * pictureWidth;
        for (int x = 0; x < cellWidth; ++x) line[x] = font.pixel(code, x, y) ? fore : back;
    }
}

}  // namespace

void drawScreen(const Screen& screen, const ConsoleFont& font, std::optional<CellPosition> mouseCursor, bool blinkOn,
                std::uint32_t* pixels) {
    for (int row = 1; row <= platform::screenRows; ++row)
        for (int column = 1; column <= platform::screenColumns; ++column) {
            const Cell& cell = screen.cell(row, column);
            int fore = cell.foreground & 15;
            int back = cell.background & 7;
            if (mouseCursor && mouseCursor->row == row && mouseCursor->column == column) std::swap(fore, back);
            if (cell.blink && !blinkOn) fore = back;
            std::uint32_t* topLeft = pixels + static_cast<std::ptrdiff_t>((row - 1) * cellHeight) * pictureWidth +
                                     (column - 1) * cellWidth;
            drawCell(font, cell.character, opaque | palette[fore], opaque | palette[back], topLeft);
        }
}

}  // namespace window
