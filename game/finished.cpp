/*
 * Collects finished games in memory, copying score and speed from the shared game record.
 */
#include "game/finished.h"

#include "state/gamestate.h"

namespace {
std::vector<FinishedGame> games;
}

const std::vector<FinishedGame>& finishedGames() { return games; }

void noteFinishedGame(int minute) { games.push_back({game.score, minute, game.speedCount}); }
