// The game program's entry: the console, the mouse, the title and notice, then
// the stage loop between the options and the games.
#include "game/startup.h"

#include "game/optionsfile.h"
#include "game/playgame.h"
#include "options/optionsmenu.h"
#include "platform/console.h"
#include "platform/mouse.h"
#include "screens/keywait.h"
#include "screens/lostmouse.h"
#include "screens/title.h"
#include "state/gamestate.h"

namespace {

// Games follow one another while the player answers PLAY; SETUP goes back to
// the options, without the notice. The program ends inside a screen.
[[noreturn]] void runStages() {
    for (;;) {
        setupOptions();
        do {
            playGame();
        } while (game.endChoice == "YES");
    }
}

}  // namespace

void startUp() {
    setTextMode();
    game = GameState{};
    game.soundOff = 0;
    game.mousePresent = static_cast<std::int16_t>(resetMouse().present);
    if (game.mousePresent == 0) showLostMouse();
    showTitle();
    // Any key at all goes on from the title, Escape and the arrows included.
    waitForKey();
    showNotice();
    runStages();
}

void setupOptions() {
    readOptions();
    optionsMenu();
    // A player who set only the time plays at the saved speed, and the other
    // way round.
    if (game.gameMinutes == 0) game.gameMinutes = game.savedMinutes;
    if (game.speedCount == 0) game.speedCount = game.savedSpeedCount;
    if (game.gameMinutes != 0 || game.speedCount != 0) saveOptions();
}
