// The bonus screen of a game in which VARMIX never crossed the wall.
#pragma once

#include <cstdint>

struct BonusRate {
    double rate;              // 0 when the game's length earns nothing
    const char* percentText;  // "05% " to "25% ", or empty
};

// The rate for a game of `gameMinutes`: 5 % for 1 to 3 minutes up to 25 % for
// 13 to 15; other lengths earn no bonus.
BonusRate bonusRateFor(int gameMinutes);
// The bonus as shown: `score` times the rate, not yet rounded.
double bonusPoints(std::int32_t score, int gameMinutes);
// The score with the bonus added, rounded to the nearest whole number with a
// half going to the even neighbour.
std::int32_t scoreWithBonus(std::int32_t score, double bonus);

// Congratulates the player, shows the bonus, waits for a key and adds it to
// game.score.
void showBonus();
