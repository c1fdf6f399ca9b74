// The time and speed menus: fifteen boxed items in three bands of five, the
// setting in force marked by a blinking tick. Only a press in a box leaves.
#include "options/selectmenus.h"

#include <string>

#include "draw/panel.h"
#include "draw/textat.h"
#include "game/GameState.h"
#include "platform/mouse.h"

namespace {

int itemTop(int item) { return 8 + 5 * ((item - 1) / 5); }
int itemLeft(int item) { return 6 + 15 * ((item - 1) % 5); }

struct SelectMenu {
    int headingLeft, headingWidth;
    const char* heading;
    int headingColumn, headingColour;
    int frameColour;
    void (*drawLabel)(int item, int row, int column);
    int (*valueOf)(int item);
};

// "01 MIN." to "15 MIN.", the digits light green and the rest light blue.
void drawTimeLabel(int item, int row, int column) {
    const Text digits = (item < 10 ? "0" : "") + std::to_string(item);
    writeTextAt(row, column, 9, 0, digits + " MIN.");
    writeTextAt(row, column, 10, 0, digits);
}

void drawSpeedLabel(int item, int row, int column) {
    if (item == 1 || item == 15) {
        writeTextAt(row, column, 10, 0, item == 1 ? "SLOWEST" : "FASTEST");
        return;
    }
    writeTextAt(row, column, 13, 0, "SPEED " + std::to_string(item));
    writeTextAt(row, column + 6, 10, 0, std::to_string(item));
}

int minutesOf(int item) { return item; }

constexpr SelectMenu timeMenu{23, 37, "S E L E C T   G A M E   T I M E", 26, 9, 13, drawTimeLabel, minutesOf};
constexpr SelectMenu speedMenu{22, 39, "S E L E C T   G A M E   S P E E D", 25, 13, 9, drawSpeedLabel, speedCountOf};

void drawSelectMenu(const SelectMenu& menu, int inForce) {
    const int frame = menu.frameColour;
    setColour(7, 0);
    clearScreen();
    drawPanel(2, menu.headingLeft, menu.headingWidth, 4, frame, 0, 0, 0, 1, 0, 0);
    writeTextAt(3, menu.headingColumn, menu.headingColour, 0, menu.heading);
    drawPanel(6, 3, 77, 18, frame, 0, 0, 0, 1, 0, 0);
    for (int item = 1; item <= 15; ++item) {
        const int top = itemTop(item);
        const int left = itemLeft(item);
        drawPanel(top, left, 3, 4, frame, 0, 0, 0, 1, 0, 0);
        writeTextAt(top + 1, left + 1, 15, 0, "\xFB");
        menu.drawLabel(item, top + 1, left + 4);
    }
    // A value in force that no item holds (a hand-edited OPTIONS.DAT) marks nothing.
    for (int item = 1; item <= 15; ++item)
        if (menu.valueOf(item) == inForce) writeTextAt(itemTop(item) + 1, itemLeft(item) + 1, 26, 0, "\xFB");
    setColour(0, 7);
    placeMouseCursor(48, 48);
    showMouseCursor();
}

// Keys typed meanwhile are left for the options menu.
int chooseItem(const SelectMenu& menu, int inForce) {
    drawSelectMenu(menu, inForce);
    for (;;) {
        const ButtonPress press = buttonPressInfo(0);
        if (const int item = selectItemAt(press.x, press.y); item != 0) {
            hideMouseCursor();
            return item;
        }
    }
}

}  // namespace

int speedCountOf(int item) { return 18000 - 1000 * (item - 1); }

int selectItemAt(int x, int y) {
    for (int item = 1; item <= 15; ++item) {
        const int top = itemTop(item);
        const int left = itemLeft(item);
        if (y >= 8 * (top - 1) && y <= 8 * (top + 1) && x >= 8 * (left - 1) && x <= 8 * (left + 1)) return item;
    }
    return 0;
}

void selectGameTime() {
    const auto minutes = static_cast<std::int16_t>(chooseItem(timeMenu, game.savedMinutes));
    game.gameMinutes = minutes;
    game.savedMinutes = minutes;
}

void selectGameSpeed() {
    const auto count = static_cast<std::int16_t>(speedCountOf(chooseItem(speedMenu, game.savedSpeedCount)));
    game.speedCount = count;
    game.savedSpeedCount = count;
}
