// The title, the notice and the closing screen THE END.
#include "screens/title.h"

#include "draw/colours.h"
#include "draw/panel.h"
#include "draw/textat.h"
#include "platform/mouse.h"
#include "screens/computer.h"
#include "screens/keywait.h"

namespace {

const Text blankLine(19, ' ');

struct NoticeLine {
    int row;
    const char* text;  // 64 characters, so that each row is a solid white band
};

constexpr NoticeLine noticeLines[] = {
    {8, "  P L E A S E   G I V E   A L L   O F   Y O U R   F R I E N D S "},
    {10, "              A   C O P Y   O F   T H E   V A R M I X           "},
    {16, "                        T H A N K   Y O U                       "},
    {18, "        F O R   Y O U R   A N T I C I P A T E D   H E L P       "},
};

}  // namespace

void showTitle() {
    setColour(white, black);
    clearScreen();
    drawComputer(blankLine, "   K E L V O R N   ", blankLine, "  P R E S E N T S  ", blankLine);
    playTone(850, 1);
    waitForKey();
    // The second stage paints the monitor's middle white and names the game.
    for (int row = 4; row <= 10; ++row) writeTextAt(row, 30, white, white, repeated(23, '\xDB'));
    writeTextAt(5, 32, black, white, "       T H E       ");
    writeTextAt(7, 32, black, white, "    V A R M I X    ");
    writeTextAt(9, 32, red, white, "    VERSION 1.0    ");
    playTone(850, 1);
}

void showNotice() {
    setColour(white, black);
    clearScreen();
    drawPanel(4, 6, 70, 18, black, white, white, black, 2, 0, 0);
    writeTextAt(6, 17, red, white, "T O P   O F   T H E   L I N E   S H A R E W A R E");
    for (int row = 8; row <= 18; ++row) writeTextAt(row, 9, black, white, repeated(64, ' '));
    for (const NoticeLine& line : noticeLines) writeTextAt(line.row, 9, black, white, line.text);
    writeTextAt(23, 35, white, black, " (SPACE BAR)");
    playTone(850, 1);
    waitForKey();
}

void showTheEnd() {
    setTextMode();
    setColour(white, black);
    clearScreen();
    drawComputer(blankLine, blankLine, "   T H E   E N D   ", blankLine, blankLine);
    waitForKey();
    hideMouseCursor();
    // The player returns to an empty blue screen.
    setColour(white, blue);
    clearScreen();
    endProgram();
}
