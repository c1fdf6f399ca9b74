// The time and speed menus: fifteen boxed items in three bands of five, the
// setting in force marked by a blinking tick. Only a press in a box leaves.
#include "options/selectmenus.h"

#include <string>

#include "draw/colours.h"
#include "draw/panel.h"
#include "draw/places.h"
#include "draw/textat.h"
#include "platform/mouse.h"
#include "state/gamestate.h"

namespace {

// Items count from 1, so 1 is taken off before dividing: item 7 gives 6 / 5 = 1, the second band,
// on row 13. With the remainder 6 % 5 = 1, its left column is 6 + 15 = 21.
int itemTop(int item) { return 8 + 5 * ((item - 1) / 5); }
int itemLeft(int item) { return 6 + 15 * ((item - 1) % 5); }

// What differs between the two menus; drawing and choosing are shared. valueOf turns an item into
// the value that the game stores, so that the setting in force can be compared with it.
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
    writeTextAt(row, column, lightBlue, black, digits + " MIN.");
    // Written over the start of the label just drawn, which is why the digits are exactly its
    // first two characters.
    writeTextAt(row, column, lightGreen, black, digits);
}

void drawSpeedLabel(int item, int row, int column) {
    if (item == 1 || item == 15) {
        writeTextAt(row, column, lightGreen, black, item == 1 ? "SLOWEST" : "FASTEST");
        return;
    }
    writeTextAt(row, column, lightMagenta, black, "SPEED " + std::to_string(item));
    // "SPEED " is six characters long, so the number written again in green falls on the one just
    // drawn in magenta.
    writeTextAt(row, column + 6, lightGreen, black, std::to_string(item));
}

int minutesOf(int item) { return item; }

constexpr SelectMenu timeMenu{
    23, 37, "S E L E C T   G A M E   T I M E", 26, lightBlue, lightMagenta, drawTimeLabel, minutesOf};
constexpr SelectMenu speedMenu{
    22, 39, "S E L E C T   G A M E   S P E E D", 25, lightMagenta, lightBlue, drawSpeedLabel, speedCountOf};

void drawSelectMenu(const SelectMenu& menu, int inForce) {
    const int frame = menu.frameColour;
    setColour(white, black);
    clearScreen();
    drawPanel(2, menu.headingLeft, menu.headingWidth, 4, frame, black, black, black, 1, 0, 0);
    writeTextAt(3, menu.headingColumn, menu.headingColour, black, menu.heading);
    drawPanel(6, 3, 77, 18, frame, black, black, black, 1, 0, 0);
    for (int item = 1; item <= 15; ++item) {
        const int top = itemTop(item);
        const int left = itemLeft(item);
        drawPanel(top, left, 3, 4, frame, black, black, black, 1, 0, 0);
        writeTextAt(top + 1, left + 1, brightWhite, black, "\xFB");
        menu.drawLabel(item, top + 1, left + 4);
    }
    // A value in force that no item holds (a hand-edited OPTIONS.DAT) marks nothing.
    for (int item = 1; item <= 15; ++item)
        if (menu.valueOf(item) == inForce)
            writeTextAt(itemTop(item) + 1, itemLeft(item) + 1, blinking(lightGreen), black, "\xFB");
    setColour(black, white);
    placeMouseCursor(pixelX(7), pixelY(7));
    showMouseCursor();
}

// Keys typed meanwhile are left for the options menu.
int chooseItem(const SelectMenu& menu, int inForce) {
    drawSelectMenu(menu, inForce);
    for (;;) {
        // A press outside the boxes gives item 0 and the loop asks again. The setting is not
        // touched until a box is hit.
        const ButtonPress press = buttonPressInfo(0);
        if (const int item = selectItemAt(press.x, press.y); item != 0) {
            hideMouseCursor();
            return item;
        }
    }
}

}  // namespace

// Steps of 1000: item 1 gives 18000, item 2 gives 17000 and item 15 gives 4000. All values differ,
// so at most one item is marked as in force, and all fit the 16-bit setting.
int speedCountOf(int item) { return 18000 - 1000 * (item - 1); }

int selectItemAt(int x, int y) {
    for (int item = 1; item <= 15; ++item) {
        const int top = itemTop(item);
        const int left = itemLeft(item);
        // Both edges count as inside. Boxes are three cells wide and high but stand 15 columns and
        // 5 rows apart, so no press can match two items and the order of the search does not
        // matter.
        if (y >= pixelY(top) && y <= pixelY(top + 2) && x >= pixelX(left) && x <= pixelX(left + 2)) return item;
    }
    return 0;
}

void selectGameTime() {
    // The saved value picks the blinking tick; the choice then replaces both it and the running
    // value.
    const auto minutes = static_cast<std::int16_t>(chooseItem(timeMenu, game.savedMinutes));
    game.gameMinutes = minutes;
    game.savedMinutes = minutes;
}

void selectGameSpeed() {
    // The menu returns an item number, which must become a count before it is stored.
    const auto count = static_cast<std::int16_t>(speedCountOf(chooseItem(speedMenu, game.savedSpeedCount)));
    game.speedCount = count;
    game.savedSpeedCount = count;
}
