// The screen as the terminal shows it: blink and the mouse cursor applied.
#include "platform/terminal/frame.h"

#include "platform/display.h"

namespace terminal {

using platform::screenColumns;
using platform::screenRows;

void composeFrame(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor, bool blinkShown,
                  Frame& frame) {
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            const bool underCursor = mouseCursor == platform::CellPosition{row, column};
            const platform::CellLook look = platform::lookOf(screen.cell(row, column), underCursor, blinkShown);
            ShownCell& out = frame[(row - 1) * screenColumns + (column - 1)];
            // A blank shows only its background.
            if (look.glyph == 0 || look.glyph == 32)
                out = {32, anyColour, look.background};
            else
                out = {look.glyph, look.foreground, look.background};
        }
}

}  // namespace terminal
