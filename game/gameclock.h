// The game clock in the status line and the end of a game.
#pragma once

#include <cstdint>
#include <string>

// What the clock shows for a number of seconds since the start of a game: the
// minute (0 to 15), the seconds after it, and whether the game ends there. The
// seconds run 0 to 60 in the first minute and 1 to 60 in the later ones.
struct ClockReading {
    int minute;
    int seconds;
    bool gameOver;
};
ClockReading readClock(std::int32_t elapsedSeconds, int gameMinutes);

// The two characters of a minute in the status line: " 0" to " 9", "10" to "15".
std::string minuteText(int minute);

// Whole seconds from `startTime` to `now` (seconds since midnight), a half
// rounded to the even neighbour; a game that runs past midnight goes on
// counting from the day before.
std::int32_t secondsSince(std::int32_t startTime, double now);

// Shows the time; when the selected time is up, runs the end of the game and
// returns true: the game is over, with game.endChoice "YES" or "SETUP".
bool updateClock();
void endGame(int minute);
void playEndTune(int soundOff);  // 1260 and 1530 Hz in turn, seven ticks
