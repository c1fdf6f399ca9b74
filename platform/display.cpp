// Blink and the mouse cursor's look.
#include "platform/display.h"

namespace platform {

// Scans for blinking cells and resolves a cell's colours, blink phase and the cursor into the
// glyph and colours to draw.
bool anyBlink(const Screen& screen) {
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column)
            if (screen.cell(row, column).blink) return true;
    return false;
}

CellLook lookOf(const Cell& cell, bool underCursor, bool blinkOn) {
    const auto foreground = static_cast<std::uint8_t>(cell.foreground & 15);
    const auto background = static_cast<std::uint8_t>(cell.background & 7);
    // Tested before blink, so the cursor cell is never blanked; 7 on 0 becomes 0 on 7, and 15 also
    // becomes 0.
    if (underCursor)
        return {cell.character, static_cast<std::uint8_t>(~foreground & 7), static_cast<std::uint8_t>(~background & 7)};
    if (cell.blink && !blinkOn) return {32, background, background};
    return {cell.character, foreground, background};
}

}  // namespace platform
