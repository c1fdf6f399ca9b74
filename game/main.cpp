// varmix: the game.
#include "game/startup.h"
#include "platform/frontend_main.h"
#include "state/gamestate.h"

int main(int argc, char** argv) {
    // The lambda reads game.score at each call, so it gives the current score, not the starting
    // one.
    const Program varmix{"varmix", startUp, {"OPTIONS.DAT", "TOPSCORE.DAT"}, [] { return std::int64_t{game.score}; }};
    return frontEndMain(varmix, argc, argv);
}
