// The top ten screen: a heading, ten places in two columns of five and a
// tick mark that ends the screen.
#include "scores/toptenscreen.h"

#include "draw/panel.h"
#include "draw/textat.h"
#include "platform/mouse.h"
#include "scores/rank.h"
#include "scores/topscorefile.h"

namespace {

constexpr const char* placeLabels[] = {"1ST PLACE:", "2ND PLACE:", "3RD PLACE:", "4TH PLACE:", "5TH PLACE:",
                                       "6TH PLACE:", "7TH PLACE:", "8TH PLACE:", "9TH PLACE:", "10TH PLACE:"};

void drawHeading() {
    drawPanel(2, 20, 43, 4, 14, 6, 0, 0, 1, 0, 0);
    writeTextAt(3, 21, 14, 6, "*" + repeated(39, ' ') + "*");
    writeTextAt(3, 24, 0, 6, "T H E   T O P   T E N   S C O R E S");
}

// Odd places on the left, even places on the right, two places to a band.
void drawPlace(int place, std::int32_t score) {
    const int top = 6 + 4 * ((place - 1) / 2);
    const int left = place % 2 == 1 ? 10 : 45;
    drawPanel(top, left, 28, 4, 14, 6, 0, 0, 1, 0, 0);
    writeTextAt(top + 1, left + 1, 14, 6, "*" + repeated(24, ' ') + "*");
    // "10TH" starts a column further left so that all labels end together.
    writeTextAt(top + 1, place == 10 ? left + 3 : left + 4, 0, 6, placeLabels[place - 1]);
    writePictureAt(top + 1, left + 15, 0, 6, "#,###,###", score);
}

void drawTopTen(const TopTen& table) {
    setColour(7, 0);
    clearScreen();
    drawHeading();
    for (int place = 1; place <= 10; ++place) drawPlace(place, table[static_cast<std::size_t>(place - 1)]);
    drawPanel(22, 76, 3, 4, 4, 0, 0, 0, 1, 0, 0);
    writeTextAt(23, 77, 15, 0, "\xFB");
    setColour(0, 7);
}

// The most recent left press counts, even one made before the screen was shown.
void waitForTickOrEscape() {
    showMouseCursor();
    placeMouseCursor(608, 152);
    for (;;) {
        const ButtonPress press = buttonPressInfo(0);
        if (onTickBox(press.x, press.y)) break;
        if (pollKey() == "\x1b") break;
    }
    hideMouseCursor();
}

}  // namespace

bool onTickBox(int x, int y) { return y >= 168 && y <= 184 && x >= 592 && x <= 624; }

void updateTopTen(std::int32_t score) {
    // The table is read and ranked before the file is replaced, so a failure
    // while reading leaves the old file as it was.
    writeTopTen(rankScore(readTopTen(), score));
    // The screen shows the table as the file now holds it.
    drawTopTen(readTopTen());
    waitForTickOrEscape();
}
