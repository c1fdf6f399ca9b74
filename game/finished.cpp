#include "game/finished.h"

#include "state/gamestate.h"

namespace {
std::vector<FinishedGame> games;
FinishedGame playing;
}  // namespace

const std::vector<FinishedGame>& finishedGames() { return games; }

void notePlayStarted() { playing = {}; }

void noteDraws(int laneDraw, int colourDraw) {
    playing.draws.push_back(static_cast<std::int16_t>(laneDraw * 16 + colourDraw));
}

void noteZap(int laneRow, int cell, int points) { playing.zaps.push_back({laneRow, cell, points}); }

void noteFinishedGame(int minute) {
    playing.score = game.score;
    playing.minutes = minute;
    playing.speedCount = game.speedCount;
    playing.gameMinutes = game.gameMinutes;
    games.push_back(std::move(playing));
    playing = {};
}
