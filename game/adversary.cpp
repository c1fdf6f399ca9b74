// VARMIX's runs: a new lane and colour at the start of each run, one cell
// further at every step, and a new run when he gets over the wall.
#include "game/adversary.h"

#include "draw/colours.h"
#include "draw/playfield.h"
#include "game/finished.h"
#include "platform/console.h"
#include "platform/mouse.h"
#include "state/gamestate.h"

namespace {

constexpr int wallCrossed = 19;  // the step after the Wall Zone, cell 18

const Text block3 = "\xDB\xDB\xDB";

// A whole number 1 to `choices`, never the one of the run before: a lane or a
// colour may only come back after one other run.
std::int16_t drawUnlike(int choices, std::int16_t last) {
    std::int16_t drawn;
    do {
        seedRandom();
        drawn = static_cast<std::int16_t>(static_cast<int>(nextRandom() * choices) + 1);
    } while (drawn == last);
    return drawn;
}

void writeAt(int row, int column, const Text& text, int foreground) {
    setColour(foreground, black);
    moveCursor(row, column);
    writeText(text, stay);
}

// The cell he leaves is repainted under a hidden mouse cursor; the new one is
// painted after it shows again.
void moveOn(const Text& leftBehind, int fromColumn, int leftColour) {
    hideMouseCursor();
    writeAt(game.laneRow, fromColumn, leftBehind, leftColour);
    showMouseCursor();
}

}  // namespace

void stepAdversary() {
    if (game.step == 1) game.laneDraw = drawUnlike(10, game.lastLaneDraw);
    game.laneRow = static_cast<std::int16_t>(2 * game.laneDraw + 3);
    game.lastLaneDraw = game.laneDraw;
    if (game.step == 1) {
        game.colourDraw = drawUnlike(7, game.lastColourDraw);
        noteDraws(game.laneDraw, game.colourDraw);
    }
    // The bright colours 9 to 15.
    game.adversaryColour = static_cast<std::int16_t>(game.colourDraw + darkGrey);
    game.lastColourDraw = game.colourDraw;

    if (game.soundOff == 0) playTone(13000, 0.1);  // the click of every step

    const int step = game.step;
    if (step == 1) {
        writeAt(game.laneRow, 8, block3, game.adversaryColour);
    } else if (step == 2) {
        // The Star Zone keeps his colour until the lanes are next reset.
        moveOn(" * ", 8, game.adversaryColour);
        writeAt(game.laneRow, 12, block3, game.adversaryColour);
    } else if (step < wallCrossed) {
        moveOn(block3, 4 * step, darkGrey);
        writeAt(game.laneRow, 4 * step + 4, block3, game.adversaryColour);
    } else {
        moveOn(block3, 76, darkGrey);
        ++game.wallCrossings;
        game.step = 1;
        resetLanes();
        // The next run starts in the same pass, with its own click.
        stepAdversary();
    }
}
