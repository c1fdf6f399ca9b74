// The game clock in the status line.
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

// Reads the time into game.elapsedSeconds and game.clockSeconds and shows it
// while the game goes on; when the selected time is up it shows nothing and
// the reading says the game is over, at which minute.
ClockReading updateClock();
