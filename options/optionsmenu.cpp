// The game options menu: game time, game speed, wiping the top ten, sound on
// or off, and play. Escape leaves the program through THE END.
#include "options/optionsmenu.h"

#include "draw/colours.h"
#include "draw/panel.h"
#include "draw/places.h"
#include "draw/textat.h"
#include "options/selectmenus.h"
#include "platform/mouse.h"
#include "scores/topscorefile.h"
#include "screens/title.h"
#include "state/gamestate.h"

namespace {

// The boxes stand one above the other in columns 28-30, item i on rows
// 3i + 3 to 3i + 5.
constexpr int boxLeft = 28;
int boxTop(int item) { return 3 * item + 3; }

struct Label {
    const char* text;
    int foreground;  // on black
};

constexpr Label itemLabels[] = {
    {"SET NEW GAME TIME", lightMagenta},   {"SET NEW GAME SPEED", lightBlue},
    {"DELETE TOP TEN SCORES", yellow},     {nullptr, lightCyan},  // the sound item reads the other way from its setting
    {"P L A Y   V A R M I X", lightGreen},
};

// Draws the menu and returns the sound setting as drawn.
int drawOptionsMenu() {
    setColour(white, black);
    clearScreen();
    drawPanel(3, 23, 37, 21, brightWhite, black, black, black, 2, 0, 0);
    drawPanel(2, 27, 29, 4, brightWhite, black, black, black, 2, 0, 0);  // over the top edge of the first
    writeTextAt(3, 30, lightCyan, black, "G A M E   O P T I O N S");
    for (int item = 1; item <= 5; ++item) {
        const int top = boxTop(item);
        drawPanel(top, boxLeft, 3, 4, lightRed, black, black, black, 1, 0, 0);
        writeTextAt(top + 1, boxLeft + 1, brightWhite, black, "\xFB");
        const Label& label = itemLabels[item - 1];
        const char* text = label.text ? label.text : game.soundOff == 0 ? "TOGGLE SOUND TO OFF" : "TOGGLE SOUND TO ON ";
        writeTextAt(top + 1, 33, label.foreground, black, text);
    }
    setColour(black, white);
    placeMouseCursor(pixelX(25), pixelY(4));
    showMouseCursor();
    return game.soundOff;
}

}  // namespace

int optionsItemAt(int x, int y) {
    if (x < pixelX(boxLeft) || x > pixelX(boxLeft + 2)) return 0;
    for (int item = 1; item <= 5; ++item) {
        const int top = boxTop(item);
        if (y >= pixelY(top) && y <= pixelY(top + 2)) return item;
    }
    return 0;
}

void optionsMenu() {
    int drawnSoundOff = drawOptionsMenu();
    bool wiped = false;  // the top ten is wiped at most once a visit
    for (;;) {
        const ButtonPress press = buttonPressInfo(0);
        switch (optionsItemAt(press.x, press.y)) {
            case 1:
                hideMouseCursor();
                selectGameTime();
                drawnSoundOff = drawOptionsMenu();
                continue;
            case 2:
                hideMouseCursor();
                selectGameSpeed();
                drawnSoundOff = drawOptionsMenu();
                continue;
            case 3:
                if (!wiped) {
                    writeTopTen(TopTen{});
                    writeTextAt(13, 33, blinking(yellow), black, "OLD SCORES ARE DELETED");
                    wiped = true;
                }
                break;
            case 4:
                // The press is seen again every pass: the setting flips from the
                // value drawn, so repeated readings leave it as the first one did.
                game.soundOff = static_cast<std::int16_t>(drawnSoundOff == 0 ? -1 : 0);
                writeTextAt(16, 33, blinking(lightCyan), black,
                            game.soundOff == 0 ? "SOUND IS TURNED ON " : "SOUND IS TURNED OFF");
                break;
            case 5: hideMouseCursor(); return;
            default: break;
        }
        if (pollKey() == "\x1b") {
            hideMouseCursor();
            showTheEnd();
        }
    }
}
