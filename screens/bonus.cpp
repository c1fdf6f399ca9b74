// The bonus screen: 5 % to 25 % of the score, by the length of the game, for
// a game in which VARMIX never got over the wall.
#include "screens/bonus.h"

#include <cmath>
#include <limits>

#include "draw/panel.h"
#include "draw/textat.h"
#include "game/GameState.h"
#include "screens/keywait.h"

namespace {

// The rates are single-precision numbers, so apart from 25 % the bonus lies a
// hair above the exact percentage.
constexpr BonusRate rates[] = {
    {static_cast<double>(0.05f), "05% "}, {static_cast<double>(0.10f), "10% "},
    {static_cast<double>(0.15f), "15% "}, {static_cast<double>(0.20f), "20% "},
    {static_cast<double>(0.25f), "25% "},
};

struct BonusLine {
    int row;
    int foreground;  // on white
    const char* text;
};

constexpr BonusLine fixedLines[] = {
    {8, 0, "   C O N G R A T U L A T I O N S   "},
    {10, 4, "    YOU HAVE EARNED BONUS POINTS   "},
    {12, 4, "   FOR YOUR GREAT MOUSE EXPERTISE  "},
};

void drawBonusPanel(double bonus, const BonusRate& rate) {
    // The stars of the title blink on the status line.
    writeTextAt(2, 30, 16, 7, "*                         *");
    writeTextAt(2, 32, 4, 7, "B O N U S   P O I N T S");
    drawPanel(7, 24, 39, 16, 1, 7, 7, 0, 2, 0, 0);
    for (const BonusLine& line : fixedLines) writeTextAt(line.row, 26, line.foreground, 7, line.text);
    if (game.gameMinutes == 1) {
        writeTextAt(14, 26, 0, 7, "      THIS WAS A 1 MINUTE GAME     ");
    } else {
        writeTextAt(14, 26, 0, 7, "      THIS WAS A");
        writeInteger(game.gameMinutes, stay);
        writeText("MINUTE GAME", stay);
    }
    writeTextAt(16, 26, 0, 7, Text("  WHICH EARNS YOU A BONUS OF: ") + rate.percentText);
    writePictureAt(18, 26, 0, 7, "      BONUS POINTS ARE:###,###", bonus);
    writeTextAt(20, 26, 0, 7, "  (                             )  ");
    writeTextAt(20, 29, 4, 7, "HIT SPACE BAR TO UPDATE SCORE");
}

// Minutes, bonus and score (still without the bonus) in light green on row 25.
void writeSummary(double bonus) {
    moveCursor(25, 25);
    setColour(10, 0);
    writeInteger(game.gameMinutes, stay);
    writeText("MIN", stay);
    writePictureAt(25, 38, 10, 0, "#,###,###", bonus);
    writePictureAt(25, 55, 10, 0, "#,###,###", game.score);
}

void playBonusTune() {
    for (double frequencyHz : {400.0, 525.0, 600.0, 400.0}) playTone(frequencyHz, 1.5);
    playTone(540, 3);
}

}  // namespace

BonusRate bonusRateFor(int gameMinutes) {
    if (gameMinutes < 1 || gameMinutes > 15) return {0.0, ""};
    return rates[(gameMinutes - 1) / 3];
}

double bonusPoints(std::int32_t score, int gameMinutes) {
    return static_cast<double>(score) * bonusRateFor(gameMinutes).rate;
}

std::int32_t scoreWithBonus(std::int32_t score, double bonus) {
    // nearbyint rounds in the default mode, a half to the even neighbour.
    const double sum = std::nearbyint(static_cast<double>(score) + bonus);
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(sum < lowest ? lowest : sum > highest ? highest : sum);
}

void showBonus() {
    const BonusRate rate = bonusRateFor(game.gameMinutes);
    const double bonus = bonusPoints(game.score, game.gameMinutes);
    drawBonusPanel(bonus, rate);
    writeSummary(bonus);
    if (game.soundOff == 0) playBonusTune();
    waitForKey();
    game.score = scoreWithBonus(game.score, bonus);
    writePictureAt(2, 68, 4, 7, "#,###,###", game.score);  // the status line's score
}
