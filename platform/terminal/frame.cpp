// The presented screen in the renderer's terms.
#include "platform/terminal/frame.h"

#include "platform/display.h"

namespace terminal {

using platform::screenColumns;
using platform::screenRows;

void composeFrame(const platform::PresentedScreen& presented, Frame& frame) {
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            const platform::CellLook& look = presented.look(row, column);
            ShownCell& out = frame[(row - 1) * screenColumns + (column - 1)];
            // A blank shows only its background.
            if (look.glyph == 0 || look.glyph == 32)
                out = {32, anyColour, look.background};
            else
                out = {look.glyph, look.foreground, look.background};
        }
}

}  // namespace terminal
