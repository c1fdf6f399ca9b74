// The games of this run that ran out their time, in the order they ended,
// each with its final score (the bonus included), the minute it ended on and
// the speed it was played at. A run that replays a recording reads them to
// learn what the recording proves.
#pragma once

#include <cstdint>
#include <vector>

struct FinishedGame {
    std::int32_t score = 0;
    int minutes = 0;     // the minute the clock ended the game on, 1-15
    int speedCount = 0;  // the game's speed count, 18000 slowest .. 4000 fastest
};

const std::vector<FinishedGame>& finishedGames();

// Notes the game that just ran out its time, once its final score is known.
void noteFinishedGame(int minute);
