// The viewer's backgrounds, drawn before the texts of pages/ are written over
// them, and the exit screen with THE END in block letters. Every row but the
// outer frame's last is written with a line break, and nothing goes below
// row 23, so nothing ever scrolls.
#include <algorithm>
#include <array>
#include <string_view>

#include "viewer/backgrounds.h"

#include "pages/pagetexts.h"
#include "platform/console.h"

namespace {
constexpr char empty = '\x00';  // shows as a blank cell in the current background
constexpr char lightShade = '\xB0', mediumShade = '\xB1', darkShade = '\xB2', fullBlock = '\xDB';
constexpr char topLeft = '\xC9', topRight = '\xBB', bottomLeft = '\xC8', bottomRight = '\xBC';
constexpr char horizontal = '\xCD', vertical = '\xBA';

constexpr int black = 0, blue = 1, red = 4, white = 7, brightWhite = 15;

void writeAt(int row, int column, const Text& text, Ending ending = newLine) {
    moveCursor(row, column);
    writeText(text, ending);
}

// A row of `inner` copies of `middle` between two ends.
Text band(char left, int inner, char middle, char right) { return left + Text(inner, middle) + right; }

// A double-line box from `top` to `bottom` whose frame starts at `left`, in
// the current colour, with `inner` blank columns inside.
void drawDoubleBox(int top, int bottom, int left, int inner, Ending lastEnding = newLine) {
    writeAt(top, left, band(topLeft, inner, horizontal, topRight));
    for (int row = top + 1; row < bottom; ++row) writeAt(row, left, band(vertical, inner, empty, vertical));
    writeAt(bottom, left, band(bottomLeft, inner, horizontal, bottomRight), lastEnding);
}

// The black shadow of a box on the white screen: full blocks down the column
// right of it, from its second row to its bottom, and along the row below it.
void drawShadow(int top, int bottom, int column, int belowFrom, int belowCount) {
    setColour(black, white);
    for (int row = top + 1; row <= bottom; ++row) writeAt(row, column, Text(1, fullBlock));
    writeAt(bottom + 1, belowFrom, Text(belowCount, fullBlock));
}

// THE END in block letters, one text row per screen row from row 9, column 12.
constexpr int pictureRow = 9, pictureColumn = 12;
constexpr std::array<std::string_view, 7> theEnd = {{
    "#######  #     #  #######         #######  #     #  #####",
    "   #     #     #  #               #        ##    #  #    #",
    "   #     #     #  #               #        # #   #  #     #",
    "   #     #######  ######          ######   #  #  #  #     #",
    "   #     #     #  #               #        #   # #  #     #",
    "   #     #     #  #               #        #    ##  #    #",
    "   #     #     #  #######         #######  #     #  #####",
}};
constexpr std::size_t pictureWidth = 59;  // columns 12 to 70
}  // namespace

void drawOuterFrame() {
    setTextMode();
    setColour(black, white);
    clearScreen();
    setColour(red, white);
    drawDoubleBox(2, 23, 2, 76, stay);
}

void drawTitleBoxes() {
    setTextMode();
    struct Box {
        int top, bottom;
    };
    for (const Box box : {Box{3, 9}, Box{12, 20}}) {
        setColour(white, red);
        drawDoubleBox(box.top, box.bottom, 10, 60);
        drawShadow(box.top, box.bottom, 72, 11, 62);
    }
}

// The border darkens from the outside in: a light band two columns wide, a
// medium one, a dark one, then the black inside (columns 8 to 73, rows 5 to 20).
void drawPageBackground() {
    setTextMode();
    setColour(white, black);
    clearScreen();
    setColour(red, black);
    constexpr std::array<char, 4> bands = {lightShade, mediumShade, darkShade, empty};
    for (int row = 2; row <= 23; ++row) {
        const int depth = std::min({row - 2, 23 - row, 3});
        Text outer;
        for (int i = 0; i < depth; ++i) outer += Text(2, bands[static_cast<std::size_t>(i)]);
        const Text inner(static_cast<std::size_t>(78 - 4 * depth), bands[static_cast<std::size_t>(depth)]);
        writeAt(row, 2, outer + inner + Text(outer.rbegin(), outer.rend()));
    }
}

void drawExitBox() {
    setColour(brightWhite, red);
    drawDoubleBox(4, 20, 5, 70);
    drawShadow(4, 20, 77, 7, 71);
}

void drawExitPicture() {
    setColour(brightWhite, red);
    writeAt(6, 23, "       THE VARMIX - VERSION 1.0       ");

    setColour(white, red);
    for (std::size_t i = 0; i < theEnd.size(); ++i) {
        Text row(pictureWidth, ' ');
        for (std::size_t j = 0; j < theEnd[i].size(); ++j)
            if (theEnd[i][j] == '#') row[j] = darkShade;
        writeAt(pictureRow + static_cast<int>(i), pictureColumn, row);
    }

    setColour(brightWhite, red);
    writeAt(18, 34, Text(exitNotice));
    setColour(black, white);
    writeAt(22, 28, "HIT ANY KEY TO RETURN TO DOS");

    while (pollKey().empty()) {
    }
    setColour(white, blue);
    clearScreen();
}
