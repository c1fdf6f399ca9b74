// The end of a game: the final minute frozen in the status line, the end
// tune, the lanes cleared, the bonus screen or the summary line, and the
// end-of-game menu until it gives an answer.
#include "game/endgame.h"

#include "draw/colours.h"
#include "draw/places.h"
#include "draw/playfield.h"
#include "game/finished.h"
#include "game/gameclock.h"
#include "platform/console.h"
#include "platform/mouse.h"
#include "screens/bonus.h"
#include "screens/endmenu.h"
#include "screens/tunes.h"
#include "state/gamestate.h"

namespace {

// A game in which VARMIX crossed the wall earns no bonus: the minutes and the
// score go on row 25 instead.
void showSummaryLine() {
    setColour(lightGreen, black);
    moveCursor(summaryMinutes.row, summaryMinutes.column);
    writeInteger(game.gameMinutes, stay);
    writeText("MIN", stay);
    moveCursor(summaryScore.row, summaryScore.column);
    writePicture("#,###,###", game.score, stay);
}

}  // namespace

void endGame(int minute) {
    setColour(red, white);
    moveCursor(minuteField.row, minuteField.column);
    writeText(minuteText(minute), stay);
    moveCursor(secondsField.row, secondsField.column);
    writeText("00", stay);
    playEndTune(game.soundOff);
    // resetLanes shows the cursor again only as far as this hide allows: it
    // stays hidden until the menu shows it.
    hideMouseCursor();
    resetLanes();
    if (game.wallCrossings == 0)
        showBonus();
    else
        showSummaryLine();
    noteFinishedGame(minute);
    // Escape in the menu is no answer: the menu is offered again, so that
    // neither an earlier game's answer nor a second bonus follows, and this
    // game's score reaches the top ten once.
    while (!endOfGameMenu()) {
    }
}
