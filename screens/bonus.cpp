// The bonus screen: 5 % to 25 % of the score, by the length of the game, for
// a game in which VARMIX never got over the wall.
#include "screens/bonus.h"

#include <cmath>
#include <limits>

#include "draw/colours.h"
#include "draw/panel.h"
#include "draw/places.h"
#include "draw/textat.h"
#include "screens/keywait.h"
#include "state/gamestate.h"

namespace {

// The rates are single-precision numbers, so apart from 25 % the bonus lies a
// hair above the exact percentage.
constexpr BonusRate rates[] = {
    {static_cast<double>(0.05f), "05% "}, {static_cast<double>(0.10f), "10% "}, {static_cast<double>(0.15f), "15% "},
    {static_cast<double>(0.20f), "20% "}, {static_cast<double>(0.25f), "25% "},
};

struct BonusLine {
    int row;
    int foreground;  // on white
    const char* text;
};

constexpr BonusLine fixedLines[] = {
    {8, black, "   C O N G R A T U L A T I O N S   "},
    {10, red, "    YOU HAVE EARNED BONUS POINTS   "},
    {12, red, "   FOR YOUR GREAT MOUSE EXPERTISE  "},
};

void drawBonusPanel(double bonus, const BonusRate& rate) {
    // The stars of the title blink on the status line.
    writeTextAt(2, 30, blinking(black), white, "*                         *");
    writeTextAt(2, 32, red, white, "B O N U S   P O I N T S");
    drawPanel(7, 24, 39, 16, blue, white, white, black, 2, 0, 0);
    for (const BonusLine& line : fixedLines) writeTextAt(line.row, 26, line.foreground, white, line.text);
    if (game.gameMinutes == 1) {
        writeTextAt(14, 26, black, white, "      THIS WAS A 1 MINUTE GAME     ");
    } else {
        writeTextAt(14, 26, black, white, "      THIS WAS A");
        writeInteger(game.gameMinutes, stay);
        writeText("MINUTE GAME", stay);
    }
    writeTextAt(16, 26, black, white, Text("  WHICH EARNS YOU A BONUS OF: ") + rate.percentText);
    writePictureAt(18, 26, black, white, "      BONUS POINTS ARE:###,###", bonus);
    writeTextAt(20, 26, black, white, "  (                             )  ");
    writeTextAt(20, 29, red, white, "HIT SPACE BAR TO UPDATE SCORE");
}

// Minutes, bonus and score (still without the bonus) in light green on row 25.
void writeSummary(double bonus) {
    moveCursor(summaryMinutes.row, summaryMinutes.column);
    setColour(lightGreen, black);
    writeInteger(game.gameMinutes, stay);
    writeText("MIN", stay);
    writePictureAt(summaryBonus.row, summaryBonus.column, lightGreen, black, "#,###,###", bonus);
    writePictureAt(summaryScore.row, summaryScore.column, lightGreen, black, "#,###,###", game.score);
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
    writePictureAt(scoreField.row, scoreField.column, red, white, "#,###,###", game.score);
}
