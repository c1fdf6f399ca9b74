// The bonus screen: the rates by minutes, the rounding of the new score, the
// panel cell by cell, the jingle and the score in the status line.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "screens/bonus.h"
#include "state/gamestate.h"
#include "tests/support/player.h"
#include "tests/support/screen.h"

using testkit::ExpectedScreen;
using testkit::sameScreen;

namespace {

// Checks the bonus first as plain arithmetic and then as a whole screen. bonusRateFor turns
// minutes into a rate and its text, bonusPoints applies the rate to a score, and scoreWithBonus
// adds the result and rounds. showBonus takes its input from the global game, shows the panel,
// waits for a key and writes the raised score back to game.score. The fixtures that run it
// therefore reset game and fill in the minutes and the score before each run.
struct RateCase {
    int minutes;
    double rate;
    std::string percent;
};

class BonusRates : public ::testing::TestWithParam<RateCase> {};

// The rates are the single-precision numbers, exactly.
TEST_P(BonusRates, FollowTheLengthOfTheGame) {
    const RateCase& c = GetParam();
    const BonusRate rate = bonusRateFor(c.minutes);
    EXPECT_EQ(rate.rate, c.rate);
    EXPECT_EQ(rate.percentText, c.percent);
}

// These are 0.05, 0.1, 0.15 and 0.2 rounded to single precision and then written out in full as
// doubles. Each lies slightly above its decimal value, so a plain 0.05 here would fail the exact
// comparison. A quarter is exact in binary and needs no such constant.
constexpr double five = 0.0500000007450580596923828125;
constexpr double ten = 0.100000001490116119384765625;
constexpr double fifteen = 0.1500000059604644775390625;
constexpr double twenty = 0.20000000298023223876953125;

// The rate changes every three minutes, and both edges of each band are tested: 1 to 3, 4 to 6, 7
// to 9, 10 to 12 and 13 to 15. Outside them, at -1, 0 and 16, the rate is 0 and the text is empty.
// The other texts end in a blank, which is part of the value.
INSTANTIATE_TEST_SUITE_P(Minutes, BonusRates,
                         ::testing::Values(RateCase{-1, 0, ""}, RateCase{0, 0, ""}, RateCase{1, five, "05% "},
                                           RateCase{3, five, "05% "}, RateCase{4, ten, "10% "},
                                           RateCase{6, ten, "10% "}, RateCase{7, fifteen, "15% "},
                                           RateCase{9, fifteen, "15% "}, RateCase{10, twenty, "20% "},
                                           RateCase{12, twenty, "20% "}, RateCase{13, 0.25, "25% "},
                                           RateCase{15, 0.25, "25% "}, RateCase{16, 0, ""}));

// 10000 times the single-precision tenth is about 1000.000015, which lies between the two limits.
// With 13 minutes the rate is exactly 0.25, so 50 gives exactly 12.5; this is how true halves
// reach the rounding.
TEST(BonusPoints, LieAHairAboveThePercentageExceptAtTwentyFivePercent) {
    EXPECT_GT(bonusPoints(10000, 5), 1000.0);
    EXPECT_LT(bonusPoints(10000, 5), 1000.0001);
    EXPECT_EQ(bonusPoints(50, 13), 12.5);
    EXPECT_EQ(bonusPoints(12345, 0), 0.0);
}

struct RoundingCase {
    std::int32_t score;
    int minutes;
    std::int32_t newScore;
};

class BonusRounding : public ::testing::TestWithParam<RoundingCase> {};

// An exact half goes to the even neighbour (62.5 to 62, 187.5 to 188).
TEST_P(BonusRounding, AddsTheBonusToTheNearestEvenHalf) {
    const RoundingCase& c = GetParam();
    EXPECT_EQ(scoreWithBonus(c.score, bonusPoints(c.score, c.minutes)), c.newScore);
}

// 51 points at 25% give 63.75, which rounds to 64 as the nearest whole number, with no half
// involved. 30 points at 5% give slightly more than 31.5, because the rate lies above 0.05, and so
// 32.
INSTANTIATE_TEST_SUITE_P(Cases, BonusRounding,
                         ::testing::Values(RoundingCase{50, 13, 62}, RoundingCase{150, 13, 188},
                                           RoundingCase{10000, 5, 11000}, RoundingCase{0, 15, 0},
                                           RoundingCase{51, 13, 64}, RoundingCase{30, 1, 32},
                                           RoundingCase{5000, 0, 5000}, RoundingCase{2000, 3, 2100},
                                           RoundingCase{2000, 4, 2200}, RoundingCase{4000, 15, 5000}));

// The texts of one bonus screen, as the design's table gives them.
struct ScreenCase {
    int minutes;
    std::int32_t score;
    // Named after the screen rows they stand on. Each is written from column 26, so the leading
    // blanks are part of the expected text.
    std::string row14, row16, row18;
    std::string summaryMinutes, summaryBonus, summaryScore;
    std::string newScoreField;  // the status line's score after the key
    std::int32_t newScore;
};

ExpectedScreen bonusScreen(const ScreenCase& c) {
    ExpectedScreen e;
    // The stars are written first, with blanks between them, and the title is then laid over those
    // blanks. In the other order the blanks would wipe out the title. Row 20 is built the same
    // way, with the parentheses before the words.
    e.text(2, 30, "*                         *", 16, 7);
    e.text(2, 32, "B O N U S   P O I N T S", 4, 7);
    e.frame(7, 24, 39, 15, 1, 7, ExpectedScreen::doubleLine);
    e.text(8, 26, "   C O N G R A T U L A T I O N S   ", 0, 7);
    e.text(10, 26, "    YOU HAVE EARNED BONUS POINTS   ", 4, 7);
    e.text(12, 26, "   FOR YOUR GREAT MOUSE EXPERTISE  ", 4, 7);
    e.text(14, 26, c.row14, 0, 7);
    e.text(16, 26, c.row16, 0, 7);
    e.text(18, 26, c.row18, 0, 7);
    e.text(20, 26, "  (                             )  ", 0, 7);
    e.text(20, 29, "HIT SPACE BAR TO UPDATE SCORE", 4, 7);
    e.text(25, 25, c.summaryMinutes, 10, 0);
    e.text(25, 38, c.summaryBonus, 10, 0);
    e.text(25, 55, c.summaryScore, 10, 0);
    return e;
}

class BonusScreen : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override {
        game = GameState{};
        game.gameMinutes = static_cast<std::int16_t>(GetParam().minutes);
        game.score = GetParam().score;
        // Silences the jingle for the picture tests; the tones have a fixture of their own below.
        game.soundOff = -1;
    }
    testkit::Player player;
};

TEST_P(BonusScreen, ShowsThePanelThenRaisesTheScoreAfterAKey) {
    const ScreenCase& c = GetParam();
    // The panel asks for the space bar, but F2 is sent here: a key other than the space bar must
    // be taken as well. The jingle tests send the space bar itself.
    player.when(20, 29, "HIT SPACE BAR TO UPDATE SCORE", {headless::keyOf("F2")});
    const auto result = player.run(showBonus);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    ASSERT_EQ(player.shots.size(), 1u);
    EXPECT_TRUE(sameScreen(bonusScreen(c), player.shots[0]));
    // The panel stays on the screen after the key, so the final picture is the first one with the
    // new score laid over the status line. Building it from the same function also catches
    // anything else that changed.
    ExpectedScreen after = bonusScreen(c);
    after.text(2, 68, c.newScoreField, 4, 7);
    EXPECT_TRUE(sameScreen(after, player.frontEnd.screen()));
    EXPECT_EQ(game.score, c.newScore);
}

// The panel and the score round an exact half differently. For 50 points in 13 minutes the bonus
// is 12.5, shown as 13 in row 18 and in the bottom line, while the score goes from 50 to 62.5 and
// is stored as 62. With 150 points the two agree, at 38 and 188. With 0 minutes the rate text is
// empty, so row 16 ends after the colon and its blank.
INSTANTIATE_TEST_SUITE_P(
    Games, BonusScreen,
    ::testing::Values(
        ScreenCase{5, 10000, "      THIS WAS A 5 MINUTE GAME", "  WHICH EARNS YOU A BONUS OF: 10% ",
                   "      BONUS POINTS ARE:  1,000", " 5 MIN", "    1,000", "   10,000", "   11,000", 11000},
        ScreenCase{13, 50, "      THIS WAS A 13 MINUTE GAME", "  WHICH EARNS YOU A BONUS OF: 25% ",
                   "      BONUS POINTS ARE:     13", " 13 MIN", "       13", "       50", "       62", 62},
        ScreenCase{13, 150, "      THIS WAS A 13 MINUTE GAME", "  WHICH EARNS YOU A BONUS OF: 25% ",
                   "      BONUS POINTS ARE:     38", " 13 MIN", "       38", "      150", "      188", 188},
        ScreenCase{1, 0, "      THIS WAS A 1 MINUTE GAME     ", "  WHICH EARNS YOU A BONUS OF: 05% ",
                   "      BONUS POINTS ARE:      0", " 1 MIN", "        0", "        0", "        0", 0},
        ScreenCase{12, 1000, "      THIS WAS A 12 MINUTE GAME", "  WHICH EARNS YOU A BONUS OF: 20% ",
                   "      BONUS POINTS ARE:    200", " 12 MIN", "      200", "    1,000", "    1,200", 1200},
        ScreenCase{0, 5000, "      THIS WAS A 0 MINUTE GAME", "  WHICH EARNS YOU A BONUS OF: ",
                   "      BONUS POINTS ARE:      0", " 0 MIN", "        0", "    5,000", "    5,000", 5000},
        // Too wide for the bonus field of row 18: the "%" and all the digits.
        ScreenCase{15, 4000004, "      THIS WAS A 15 MINUTE GAME", "  WHICH EARNS YOU A BONUS OF: 25% ",
                   "      BONUS POINTS ARE:%1,000,001", " 15 MIN", "1,000,001", "4,000,004", "5,000,005", 5000005}));

class BonusJingle : public ::testing::Test {
protected:
    // soundOff is left as a fresh GameState has it, which means sounds on; the silent test sets it
    // afterwards. The 10% bonus on 10000 points gives the 11000 that both tests expect.
    void SetUp() override {
        game = GameState{};
        game.gameMinutes = 5;
        game.score = 10000;
    }
    testkit::Player player;
};

TEST_F(BonusJingle, PlaysWithSoundsOn) {
    player.when(20, 29, "HIT SPACE BAR TO UPDATE SCORE", {headless::keyOf(" ")});
    const auto result = player.run(showBonus);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    const auto& tones = player.frontEnd.tones();
    const double frequencies[] = {400, 525, 600, 400, 540};
    const double ticks[] = {1.5, 1.5, 1.5, 1.5, 3};
    // Must stop the test on a mismatch, because the loop below indexes five tones without
    // checking.
    ASSERT_EQ(tones.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tones[i].frequencyHz, frequencies[i]) << i;
        // The expected length goes through ticksToMicros, so both sides are in the same unit and
        // can be compared exactly, even for one and a half ticks.
        EXPECT_EQ(tones[i].length, platform::ticksToMicros(ticks[i])) << i;
    }
    EXPECT_EQ(game.score, 11000);
}

TEST_F(BonusJingle, IsSilentWithSoundsOffButTheScoreStillRises) {
    game.soundOff = -1;
    player.when(20, 29, "HIT SPACE BAR TO UPDATE SCORE", {headless::keyOf(" ")});
    const auto result = player.run(showBonus);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_TRUE(player.frontEnd.tones().empty());
    EXPECT_EQ(game.score, 11000);
}

}  // namespace
