// The games of this run that ran out their time, in the order they ended,
// each with its final score (the bonus included), the minute it ended on and
// the speed it was played at, and what was played: the lane and colour of
// every run as the generator drew them and every zap that scored. A run
// that replays a recording reads them to learn what the recording proves,
// and to tell one game from another whatever the timing of its input.
#pragma once

#include <cstdint>
#include <vector>

struct Zap {
    int laneRow = 0;  // 5, 7, ..., 23
    int cell = 0;     // 2-18
    int points = 0;
};

struct FinishedGame {
    std::int32_t score = 0;
    int minutes = 0;                  // the minute the clock ended the game on, 1-15
    int speedCount = 0;               // the game's speed count, 18000 slowest .. 4000 fastest
    int gameMinutes = 0;              // the length the options set
    std::vector<std::int16_t> draws;  // laneDraw * 16 + colourDraw of each run, in order
    std::vector<Zap> zaps;
};

const std::vector<FinishedGame>& finishedGames();

// The game in play: begun afresh, each run's draws, each zap that scored.
void notePlayStarted();
void noteDraws(int laneDraw, int colourDraw);
void noteZap(int laneRow, int cell, int points);

// Notes the game that just ran out its time, once its final score is known.
void noteFinishedGame(int minute);
