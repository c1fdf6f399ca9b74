// GameState: the one record that holds every variable of the game program.
// Every procedure of the game reads and writes it directly. At program start
// every number is 0 and the text empty.
#pragma once

#include <cstdint>
#include <string>

struct GameState {
    std::int16_t gameMinutes = 0;   // 1-15 (0 only from an OPTIONS.DAT of 0)
    std::int16_t speedCount = 0;    // 18000 slowest .. 4000 fastest
    std::int16_t savedMinutes = 0;  // the settings in force
    std::int16_t savedSpeedCount = 0;
    std::int16_t soundOff = 0;      // 0 sounds on, -1 off
    std::int16_t mousePresent = 0;  // -1 present, 0 absent
    std::int32_t score = 0;
    std::int16_t zapPoints = 0;
    std::int16_t wallCrossings = 0;
    std::int16_t step = 0;           // 1-19 during a game
    std::int16_t timeOutNumber = 0;  // 1-6 during a game; Time Outs while 5 or less
    std::int32_t startTime = 0;      // whole seconds since midnight
    std::int32_t elapsedSeconds = 0;
    std::int16_t clockSeconds = 0;
    std::int16_t lastRightPressX = 0;
    std::int16_t lastRightPressY = 0;
    std::int16_t lastLeftPressX = 0;
    std::int16_t lastLeftPressY = 0;
    std::int16_t laneRow = 0;   // 5, 7, ..., 23
    std::int16_t laneDraw = 0;  // 1-10
    std::int16_t lastLaneDraw = 0;
    std::int16_t colourDraw = 0;  // 1-7
    std::int16_t lastColourDraw = 0;
    std::int16_t adversaryColour = 0;  // 9-15
    std::string endChoice;             // "YES", "SETUP" or unchanged
};

extern GameState game;
