// The game clock: minutes and seconds in the status line, read from the time
// of day in every pass of the game loop.
#include "game/gameclock.h"

#include <cmath>

#include "draw/colours.h"
#include "draw/places.h"
#include "platform/console.h"
#include "state/gamestate.h"

namespace {

constexpr std::int32_t secondsPerDay = 86400;
// A game lasts 15 minutes at the most, whatever was selected.
constexpr int longestGame = 15;

void showClock(int minute, int seconds) {
    setColour(red, white);
    moveCursor(minuteField.row, minuteField.column);
    writeText(minuteText(minute), stay);
    moveCursor(secondsField.row, secondsField.column);
    writePicture("##", seconds, stay);
}

}  // namespace

Text minuteText(int minute) {
    const Text digits = std::to_string(minute);
    return digits.size() < 2 ? " " + digits : digits;
}

// Each minute k from 1 on covers the seconds 60k + 1 to 60k + 60: 60, not 0,
// closes a minute, so a k-minute game ends as 60k + 1 is reached.
ClockReading readClock(std::int32_t elapsedSeconds, int gameMinutes) {
    if (elapsedSeconds <= 60) return {0, static_cast<int>(elapsedSeconds), false};
    if (elapsedSeconds > 60 * longestGame) return {longestGame, static_cast<int>(elapsedSeconds - 900), true};
    const int minute = static_cast<int>((elapsedSeconds - 1) / 60);
    return {minute, static_cast<int>(elapsedSeconds - 60 * minute), gameMinutes == minute};
}

std::int32_t secondsSince(std::int32_t startTime, double now) {
    auto elapsed = static_cast<std::int32_t>(std::nearbyint(now - startTime));
    // The time of day starts again at 0 at midnight.
    if (elapsed < 0) elapsed += secondsPerDay;
    return elapsed;
}

ClockReading updateClock() {
    game.elapsedSeconds = secondsSince(game.startTime, secondsSinceMidnight());
    const ClockReading reading = readClock(game.elapsedSeconds, game.gameMinutes);
    game.clockSeconds = static_cast<std::int16_t>(reading.seconds);
    if (!reading.gameOver) showClock(reading.minute, reading.seconds);
    return reading;
}
