// The game screen: the status bar, the title column and the Blue Zone, a grid
// of double lines around ten lanes of eighteen cells.
#include "draw/playfield.h"

#include "draw/colours.h"
#include "draw/panel.h"
#include "draw/places.h"
#include "platform/console.h"
#include "platform/mouse.h"

namespace {

constexpr int firstLaneRow = 5;
constexpr int lastLaneRow = 23;
constexpr int leftGridColumn = 7;
constexpr int rightGridColumn = 79;

const Text block3 = "\xDB\xDB\xDB";
const Text doubleVertical = "\xBA";

// One row of the Blue Grid that is not a lane: pieces of four columns, a
// corner or crossing and three double lines, the last piece closed by the
// right-hand corner.
struct GridRow {
    const char* left;
    const char* crossing;
    const char* right;
};
constexpr GridRow gridTop{"\xC9", "\xCB", "\xBB"};      // top edge on row 4
constexpr GridRow gridBetween{"\xCC", "\xCE", "\xB9"};  // between two lanes
constexpr GridRow gridBottom{"\xC8", "\xCA", "\xBC"};   // bottom edge on row 24

void writeAt(int row, int column, const Text& text) {
    moveCursor(row, column);
    writeText(text, stay);
}

void drawGridRow(int row, const GridRow& pieces) {
    setColour(blue, black);
    for (int column = leftGridColumn; column < rightGridColumn; column += 4) {
        Text piece = (column == leftGridColumn ? pieces.left : pieces.crossing) + Text("\xCD\xCD\xCD");
        if (column + 4 == rightGridColumn) piece += pieces.right;
        writeAt(row, column, piece);
    }
}

// An idle lane: the Star Zone " * " and seventeen empty block cells, grey.
void drawIdleLane(int row) {
    setColour(darkGrey, black);
    writeAt(row, 8, " * ");
    for (int column = 12; column <= 76; column += 4) writeAt(row, column, block3);
}

void drawLane(int row) {
    setColour(blue, black);
    for (int column = leftGridColumn; column <= rightGridColumn; column += 4) writeAt(row, column, doubleVertical);
    drawIdleLane(row);
}

// The status bar: minutes, seconds, Time Outs remaining and score; the game
// writes their values later.
void drawStatusBar() {
    drawPanel(1, 7, 73, 4, blue, white, black, black, 2, 0, 0);
    setColour(blue, white);
    for (int column : {27, 59}) {
        writeAt(1, column, "\xCB");
        writeAt(2, column, doubleVertical);
        writeAt(3, column, "\xCA");
    }
    setColour(black, white);
    writeAt(2, 10, "MIN:");
    writeAt(2, 18, "SEC:");
    writeAt(2, 32, "TIME OUTS REMAINING:");
    writeAt(2, 62, "SCORE:");
    setColour(red, white);
    writeAt(timeOutsField.row, timeOutsField.column, "5");
}

// THE on rows 5 to 9 and VARMIX on rows 13 to 23, one letter every other
// row; row 11 stays blank between the two words.
void drawTitleColumn() {
    drawPanel(4, 1, 5, 22, blue, black, black, black, 1, 0, 0);
    setColour(lightGreen, black);
    const Text the = "THE";
    for (int i = 0; i < 3; ++i) writeAt(5 + 2 * i, 3, the.substr(i, 1));
    const Text varmix = "VARMIX";
    for (int i = 0; i < 6; ++i) writeAt(13 + 2 * i, 3, varmix.substr(i, 1));
}

void drawBlueZone() {
    drawGridRow(4, gridTop);
    for (int row = firstLaneRow; row <= lastLaneRow; row += 2) {
        drawLane(row);
        if (row < lastLaneRow) drawGridRow(row + 1, gridBetween);
    }
    drawGridRow(24, gridBottom);
}

}  // namespace

void drawPlayfield() {
    setColour(white, black);
    clearScreen();
    // The small frame top left stays empty: the mouse cursor waits there.
    drawPanel(1, 1, 5, 4, brightWhite, black, black, black, 1, 0, 0);
    drawStatusBar();
    drawTitleColumn();
    drawBlueZone();
    setColour(blue, black);
}

void resetLanes() {
    hideMouseCursor();
    for (int row = firstLaneRow; row <= lastLaneRow; row += 2) drawIdleLane(row);
    showMouseCursor();
}
