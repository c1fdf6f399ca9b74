// One game: its start, then pass after pass of the loop until the clock ends
// it or Escape ends the program.
#include "game/playgame.h"

#include "draw/colours.h"
#include "draw/places.h"
#include "draw/playfield.h"
#include "game/adversary.h"
#include "game/endgame.h"
#include "game/finished.h"
#include "game/gameclock.h"
#include "game/zap.h"
#include "platform/console.h"
#include "platform/mouse.h"
#include "screens/title.h"
#include "state/gamestate.h"

#include <cmath>

namespace {

constexpr int lastTimeOut = 5;

void startGame() {
    game.score = 0;
    game.zapPoints = 0;
    game.wallCrossings = 0;
    game.step = 1;
    game.timeOutNumber = 1;
    notePlayStarted();
    drawPlayfield();
    // The mouse cursor waits in the empty frame at the top left.
    placeMouseCursor(pixelX(3), pixelY(2));
    showMouseCursor();
    game.startTime = static_cast<std::int32_t>(std::nearbyint(secondsSinceMidnight()));
}

// A right press at a new position takes a Time Out: ten seconds, or less if a
// key is pressed, while the game clock runs on. Five per game.
void offerTimeOut() {
    if (game.timeOutNumber > lastTimeOut) return;
    const ButtonPress press = buttonPressInfo(1);
    if (press.x != game.lastRightPressX || press.y != game.lastRightPressY) {
        setColour(red, white);
        moveCursor(timeOutsField.row, timeOutsField.column);
        writeText(Text(1, static_cast<char>('0' + lastTimeOut - game.timeOutNumber)), stay);
        waitSeconds(10);
        ++game.timeOutNumber;
    }
    game.lastRightPressX = static_cast<std::int16_t>(press.x);
    game.lastRightPressY = static_cast<std::int16_t>(press.y);
}

// Only a left press at a new position is tested, and only the latest one.
void testLeftPress() {
    const ButtonPress press = buttonPressInfo(0);
    if (press.x == game.lastLeftPressX && press.y == game.lastLeftPressY) return;
    checkZap(press.x, press.y, game.step, game.zapPoints, game.laneRow, game.soundOff);
    game.lastLeftPressX = static_cast<std::int16_t>(press.x);
    game.lastLeftPressY = static_cast<std::int16_t>(press.y);
    addZapPoints();
    game.zapPoints = 0;
}

void leaveOnEscape() {
    if (pollKey() != "\x1b") return;
    hideMouseCursor();
    showTheEnd();
}

}  // namespace

void playGame() {
    startGame();
    for (;;) {
        if (const ClockReading reading = updateClock(); reading.gameOver) {
            endGame(reading.minute);
            return;
        }
        offerTimeOut();
        stepAdversary();
        // From here on step is one past the cell just drawn; the zap test
        // relies on it.
        ++game.step;
        speedDelay(game.speedCount);
        testLeftPress();
        leaveOnEscape();
    }
}
