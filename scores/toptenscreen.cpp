// The top ten screen: a heading, ten places in two columns of five and a
// tick mark that ends the screen.
#include "scores/toptenscreen.h"

#include "draw/colours.h"
#include "draw/panel.h"
#include "draw/places.h"
#include "draw/textat.h"
#include "platform/mouse.h"
#include "scores/rank.h"
#include "scores/topscorefile.h"

namespace {

// The top left corner of the tick mark's 3 x 3 frame, bottom right.
constexpr Place tickBox{22, 76};

constexpr const char* placeLabels[] = {"1ST PLACE:", "2ND PLACE:", "3RD PLACE:", "4TH PLACE:", "5TH PLACE:",
                                       "6TH PLACE:", "7TH PLACE:", "8TH PLACE:", "9TH PLACE:", "10TH PLACE:"};

void drawHeading() {
    drawPanel(2, 20, 43, 4, yellow, brown, black, black, 1, 0, 0);
    writeTextAt(3, 21, yellow, brown, "*" + repeated(39, ' ') + "*");
    writeTextAt(3, 24, black, brown, "T H E   T O P   T E N   S C O R E S");
}

// Odd places on the left, even places on the right, two places to a band.
void drawPlace(int place, std::int32_t score) {
    const int top = 6 + 4 * ((place - 1) / 2);
    const int left = place % 2 == 1 ? 10 : 45;
    drawPanel(top, left, 28, 4, yellow, brown, black, black, 1, 0, 0);
    writeTextAt(top + 1, left + 1, yellow, brown, "*" + repeated(24, ' ') + "*");
    // "10TH" starts a column further left so that all labels end together.
    writeTextAt(top + 1, place == 10 ? left + 3 : left + 4, black, brown, placeLabels[place - 1]);
    writePictureAt(top + 1, left + 15, black, brown, "#,###,###", score);
}

void drawTopTen(const TopTen& table) {
    setColour(white, black);
    clearScreen();
    drawHeading();
    for (int place = 1; place <= 10; ++place) drawPlace(place, table[static_cast<std::size_t>(place - 1)]);
    drawPanel(tickBox.row, tickBox.column, 3, 4, red, black, black, black, 1, 0, 0);
    writeTextAt(tickBox.row + 1, tickBox.column + 1, brightWhite, black, "\xFB");
    setColour(black, white);
}

// The most recent left press counts, even one made before the screen was shown.
void waitForTickOrEscape() {
    showMouseCursor();
    placeMouseCursor(pixelX(77), pixelY(20));
    for (;;) {
        const ButtonPress press = buttonPressInfo(0);
        if (onTickBox(press.x, press.y)) break;
        if (pollKey() == "\x1b") break;
    }
    hideMouseCursor();
}

}  // namespace

// The frame's three rows, and its three columns with one more on either side.
bool onTickBox(int x, int y) {
    return y >= pixelY(tickBox.row) && y <= pixelY(tickBox.row + 2) && x >= pixelX(tickBox.column - 1) &&
           x <= pixelX(tickBox.column + 3);
}

void updateTopTen(std::int32_t score) {
    // The screen is cleared first: a failure report stands on white on black.
    setColour(white, black);
    clearScreen();
    enterTopTen(score);
    // The screen shows the table as the file now holds it.
    drawTopTen(readTopTen());
    waitForTickOrEscape();
}
