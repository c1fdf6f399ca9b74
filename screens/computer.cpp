// The personal computer drawn in block and box characters, shared by the
// title and the closing screen; its monitor shows a five-line red sign.
#include "screens/computer.h"

#include "draw/colours.h"
#include "draw/panel.h"
#include "draw/textat.h"

namespace {

constexpr char fullBlock = '\xDB';

void drawMonitor() {
    writeTextAt(2, 26, white, blue, repeated(31, fullBlock));
    for (int row = 3; row <= 11; ++row) {
        writeTextAt(row, 26, white, blue, repeated(2, fullBlock));
        writeTextAt(row, 55, white, blue, repeated(2, fullBlock));
    }
    writeTextAt(12, 26, white, blue, repeated(31, fullBlock));
    writeTextAt(12, 48, black, white, "\xFE \xFE \xFE");        // the three buttons of the case
    writeTextAt(13, 37, white, blue, repeated(9, fullBlock));   // neck
    writeTextAt(14, 32, white, blue, repeated(19, fullBlock));  // foot
    for (int row = 3; row <= 11; ++row) writeTextAt(row, 28, white, black, repeated(27, '\xB0'));
    // A black frame on black blanks the middle of the screen for the sign.
    drawPanel(4, 30, 23, 8, black, black, black, black, 2, 0, 0);
}

void drawSystemUnit() {
    drawPanel(16, 16, 52, 8, red, white, black, black, 1, 0, 0);
    // The badge: black letters between two red blocks.
    writeTextAt(17, 18, red, black, repeated(4, fullBlock));
    writeTextAt(17, 19, black, red, "PC");
    writeTextAt(21, 18, black, white, repeated(34, '\xF0'));
    drawPanel(17, 53, 13, 6, brightWhite, black, black, black, 1, 0, 0);
    const Text slot = "\xCD\xCD\xCD\xCD\xED\xCD\xCD\xCD\xCD";
    writeTextAt(18, 55, red, black, slot);
    writeTextAt(20, 55, red, black, slot);
    writeTextAt(18, 54, blinking(green), black, "\xFE");  // the drive light blinks green
}

}  // namespace

void drawComputer(const Text& line1, const Text& line2, const Text& line3, const Text& line4, const Text& line5) {
    drawMonitor();
    int row = 5;
    for (const Text* line : {&line1, &line2, &line3, &line4, &line5}) writeTextAt(row++, 32, brightWhite, red, *line);
    drawSystemUnit();
    writeTextAt(24, 36, white, black, "(SPACE BAR)");
}
