// The screen as the terminal shows it: blink and the mouse cursor applied.
#include "platform/terminal/frame.h"

namespace terminal {

using platform::screenColumns;
using platform::screenRows;

bool anyBlink(const platform::Screen& screen) {
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column)
            if (screen.cell(row, column).blink) return true;
    return false;
}

namespace {

bool blank(std::uint8_t character) { return character == 0 || character == 32; }

ShownCell shown(std::uint8_t character, std::uint8_t foreground, std::uint8_t background) {
    if (blank(character)) return {32, anyColour, background};
    return {character, foreground, background};
}

// Reversed colours: the foreground becomes the background and the other way
// round. Where that would look like the cells around it (a blank in the
// background's own colour) the background is inverted instead, so the cursor
// is always seen.
ShownCell reversed(const platform::Cell& cell) {
    std::uint8_t background = cell.foreground & 7;
    if (background == cell.background) background ^= 7;
    return shown(cell.character, cell.background, background);
}

}  // namespace

void composeFrame(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor,
                  bool blinkShown, Frame& frame) {
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            const platform::Cell& cell = screen.cell(row, column);
            ShownCell& out = frame[(row - 1) * screenColumns + (column - 1)];
            if (cell.blink && !blinkShown)
                out = shown(32, 0, cell.background);
            else
                out = shown(cell.character, cell.foreground, cell.background);
        }
    if (mouseCursor) {
        const auto& [row, column] = *mouseCursor;
        if (row >= 1 && row <= screenRows && column >= 1 && column <= screenColumns)
            frame[(row - 1) * screenColumns + (column - 1)] = reversed(screen.cell(row, column));
    }
}

}  // namespace terminal
