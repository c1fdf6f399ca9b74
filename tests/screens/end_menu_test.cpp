// The end-of-game menu: its hit boxes, the date and time texts, the drawing,
// and each choice on the headless front-end.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/mouse.h"
#include "screens/endmenu.h"
#include "state/gamestate.h"
#include "tests/support/player.h"
#include "tests/support/screen.h"

using testkit::ExpectedScreen;
using testkit::sameScreen;
using testkit::Player;
using headless::seconds;

namespace {

// Every cell of rows 1 to 3: only row 2 counts, and on it the words with
// their parentheses; the blanks between the words choose nothing.
TEST(EndMenuChoice, OnlyTheWordsAndTheirParenthesesOnRowTwoChoose) {
    // endMenuChoiceAt takes mouse positions, eight units to a cell and counted from 0, while rows
    // and columns count from 1. Row 2, column 30 is therefore passed as x = 232, y = 8, the top
    // left corner of the cell.
    for (int row = 1; row <= 3; ++row)
        for (int column = 1; column <= 80; ++column) {
            EndMenuChoice expected = EndMenuChoice::none;
            // These ranges are the columns that "(PLAY)", "(SETUP)" and "(QUIT)" cover when drawn
            // from columns 30, 40 and 51, as in endMenuScreen below. If the words move, the boxes
            // have to move with them.
            if (row == 2 && column >= 30 && column <= 35) expected = EndMenuChoice::play;
            if (row == 2 && column >= 40 && column <= 46) expected = EndMenuChoice::setup;
            if (row == 2 && column >= 51 && column <= 56) expected = EndMenuChoice::quit;
            EXPECT_EQ(endMenuChoiceAt(8 * (column - 1), 8 * (row - 1)), expected)
                << "row " << row << ", column " << column;
        }
}

struct TimeCase {
    const char* clock;
    const char* shown;
};

class EndMenuTime : public ::testing::TestWithParam<TimeCase> {};

// Hours 0 to 11 are before noon, 12 to 23 after it; midnight and noon read 12.
TEST_P(EndMenuTime, ReadsTwelveHoursWithTheRightSuffix) { EXPECT_EQ(menuTimeText(GetParam().clock), GetParam().shown); }

// An hour of one digit is padded with a blank, so the text keeps its eight characters: 13:05:00
// becomes 13 - 12 = 1 and reads " 1:05 PM". Seconds are dropped and not rounded, so 11:59:59 stays
// 11:59 AM.
INSTANTIATE_TEST_SUITE_P(Hours, EndMenuTime,
                         ::testing::Values(TimeCase{"00:10:00", "12:10 AM"}, TimeCase{"01:05:59", " 1:05 AM"},
                                           TimeCase{"09:07:31", " 9:07 AM"}, TimeCase{"10:00:00", "10:00 AM"},
                                           TimeCase{"11:59:59", "11:59 AM"}, TimeCase{"12:00:00", "12:00 PM"},
                                           TimeCase{"12:30:00", "12:30 PM"}, TimeCase{"13:05:00", " 1:05 PM"},
                                           TimeCase{"22:00:00", "10:00 PM"}, TimeCase{"23:45:10", "11:45 PM"},
                                           // From 23:59:59.50 on the time text reads 24:00:00, still on the old date.
                                           TimeCase{"24:00:00", "11:59 PM"}));

struct DateCase {
    const char* date;
    const char* shown;
};

class EndMenuDate : public ::testing::TestWithParam<DateCase> {};

// The date comes in as month, day and year, so "03-05-1994" is the fifth of March.
TEST_P(EndMenuDate, HasNoLeadingZeroAndABlankBeforeTheDay) {
    EXPECT_EQ(menuDateText(GetParam().date), GetParam().shown);
}

// Each month appears once, so a wrong or misplaced name in the month list shows up. Days 10 and 30
// check that only a leading zero is removed, not one at the end.
INSTANTIATE_TEST_SUITE_P(
    Dates, EndMenuDate,
    ::testing::Values(DateCase{"03-05-1994", "MAR 5, 1994"}, DateCase{"01-01-2000", "JAN 1, 2000"},
                      DateCase{"02-29-2024", "FEB 29, 2024"}, DateCase{"04-10-2026", "APR 10, 2026"},
                      DateCase{"05-31-2026", "MAY 31, 2026"}, DateCase{"06-15-2026", "JUN 15, 2026"},
                      DateCase{"07-04-2026", "JUL 4, 2026"}, DateCase{"08-09-2026", "AUG 9, 2026"},
                      DateCase{"09-30-2026", "SEP 30, 2026"}, DateCase{"10-01-2026", "OCT 1, 2026"},
                      DateCase{"11-11-2026", "NOV 11, 2026"}, DateCase{"12-25-2026", "DEC 25, 2026"}));

ExpectedScreen endMenuScreen(const std::string& date, const std::string& time) {
    ExpectedScreen e;
    e.text(25, 8, date, 10, 0);
    e.text(25, 70, time, 10, 0);
    // The whole line is laid down in colour 4 first, and the six parentheses are then written over
    // it in colour 0. The order matters, since the line contains the parentheses too and would
    // recolour them.
    e.text(2, 30, "(PLAY)    (SETUP)    (QUIT)", 4, 7);
    for (int column : {30, 40, 51}) e.text(2, column, "(", 0, 7);
    for (int column : {35, 46, 56}) e.text(2, column, ")", 0, 7);
    return e;
}

const std::string tenZeros = "0,0,0,0,0,0,0,0,0,0\r\n";
// Holds what endOfGameMenu returned: true after PLAY or SETUP, false after QUIT or Escape. SetUp
// also sets it to false, so a false by itself does not show that the menu came back; the tests
// check the exit status for that.
bool answered = false;

void runEndMenu() { answered = endOfGameMenu(); }

// The score of 4200 beats each of the ten zeros, so the file tells whether the top ten was
// entered: it begins with 4200 if it was and still equals tenZeros if not. The player is left to
// each test, because some need a clock set to a given moment.
class EndMenu : public ::testing::Test {
protected:
    void SetUp() override {
        game = GameState{};
        game.score = 4200;
        answered = false;
        folder.write("TOPSCORE.DAT", tenZeros);
    }
    TempFolder folder;
};

TEST_F(EndMenu, ShowsDateTimeAndChoicesOnTheGameScreen) {
    // The clock starts at the given year, month and day, with the time as seconds since midnight:
    // 13 hours, 5 minutes and 20 seconds, which the menu shows as " 1:05 PM".
    Player player({1994, 3, 5, seconds(13 * 3600 + 5 * 60 + 20)});
    player.when(2, 30, "(PLAY)", {headless::keyOf("ESC")});
    ASSERT_EQ(player.run(runEndMenu).exitStatus, 0);
    ASSERT_EQ(player.shots.size(), 1u);
    EXPECT_TRUE(sameScreen(endMenuScreen("MAR 5, 1994", " 1:05 PM"), player.shots[0]));
}

// Half a second before midnight the clock still shows the day that is ending.
TEST_F(EndMenu, JustBeforeMidnightShowsARealTimeOfTheSameDay) {
    // 59.6 seconds is past the half second from which the time text reads 24:00:00, so this takes
    // that special case through the whole menu. A date taken from the next day would show JAN 1,
    // 2027.
    Player player({2026, 12, 31, seconds(23 * 3600 + 59 * 60 + 59.6)});
    player.when(2, 30, "(PLAY)", {headless::keyOf("ESC")});
    ASSERT_EQ(player.run(runEndMenu).exitStatus, 0);
    // The number of shots is not checked first here, so at() is used: with no shot it throws and
    // fails the test, where an index would read past the end.
    EXPECT_TRUE(sameScreen(endMenuScreen("DEC 31, 2026", "11:59 PM"), player.shots.at(0)));
}

TEST_F(EndMenu, MiddayReadsPm) {
    Player player({2026, 7, 4, seconds(12 * 3600 + 30 * 60)});
    player.when(2, 30, "(PLAY)", {headless::keyOf("ESC")});
    ASSERT_EQ(player.run(runEndMenu).exitStatus, 0);
    EXPECT_TRUE(sameScreen(endMenuScreen("JUL 4, 2026", "12:30 PM"), player.shots.at(0)));
}

struct AnswerCase {
    int column;
    const char* endChoice;
};

class EndMenuAnswer : public EndMenu, public ::testing::WithParamInterface<AnswerCase> {};

// PLAY and SETUP show the top ten with this game's score, then answer.
TEST_P(EndMenuAnswer, ShowsTheTopTenThenAnswers) {
    Player player;
    player.when(2, 30, "(PLAY)", headless::click(0, 2, GetParam().column));
    // The top ten is a second screen with its own wait, so it needs its own cue; the click on the
    // menu does not close it. Here it is left by its tick, and in the QUIT test by Escape.
    player.when(3, 24, "T H E   T O P   T E N   S C O R E S", headless::click(0, 23, 77));
    const auto result = player.run(runEndMenu);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_TRUE(player.allCuesSeen());
    EXPECT_TRUE(answered);
    EXPECT_EQ(game.endChoice, GetParam().endChoice);
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), "4200,0,0,0,0,0,0,0,0,0\r\n");
    EXPECT_EQ(player.frontEnd.mouseCursor(), std::nullopt);
}

// The first, a middle and the last column of each box, so the parentheses are clicked as well as
// the letters.
INSTANTIATE_TEST_SUITE_P(Choices, EndMenuAnswer,
                         ::testing::Values(AnswerCase{30, "YES"}, AnswerCase{33, "YES"}, AnswerCase{35, "YES"},
                                           AnswerCase{40, "SETUP"}, AnswerCase{43, "SETUP"}, AnswerCase{46, "SETUP"}));

TEST_F(EndMenu, QuitShowsTheTopTenThenTheEnd) {
    Player player;
    player.when(2, 30, "(PLAY)", headless::click(0, 2, 54));
    player.when(3, 24, "T H E   T O P   T E N   S C O R E S", {headless::keyOf("ESC")});
    player.when(7, 32, "   T H E   E N D   ", {headless::keyOf(" ")});
    const auto result = player.run(runEndMenu);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_TRUE(player.allCuesSeen());
    EXPECT_FALSE(answered);
    EXPECT_EQ(game.endChoice, "");
    // One shot for each cue, in the order seen: the menu, the top ten and the end screen. The
    // index 1 below is therefore the top ten.
    ASSERT_EQ(player.shots.size(), 3u);
    // substr counts from 0, so this is columns 25 to 33 of row 7, where the first place's score
    // stands, nine characters wide and padded on the left.
    EXPECT_EQ(player.shots[1].rowText(7).substr(24, 9), "    4,200");
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), "4200,0,0,0,0,0,0,0,0,0\r\n");
    EXPECT_EQ(player.frontEnd.textAt(12, 1, 80), std::string(80, ' '));  // the empty blue screen
}

// Escape gives no answer: the earlier game's answer stays, no top ten is
// shown and the mouse cursor stays on the menu.
TEST_F(EndMenu, EscapeReturnsWithoutAnAnswer) {
    // An answer is put in beforehand because an empty one could not show whether Escape had
    // cleared it.
    game.endChoice = "YES";
    Player player;
    player.when(2, 30, "(PLAY)", {headless::keyOf("ESC")});
    const auto result = player.run(runEndMenu);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_FALSE(answered);
    EXPECT_EQ(game.endChoice, "YES");
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), tenZeros);
    EXPECT_EQ(player.frontEnd.textAt(2, 30, 6), "(PLAY)");
    ASSERT_TRUE(player.frontEnd.mouseCursor().has_value());
    // The cursor waits two columns to the left of "(PLAY)", outside its box, so a press made
    // without moving the mouse chooses nothing.
    EXPECT_EQ(player.frontEnd.mouseCursor()->row, 2);
    EXPECT_EQ(player.frontEnd.mouseCursor()->column, 28);
}

// Presses beside the words, above and below them, and other keys do nothing.
TEST_F(EndMenu, PressesOutsideTheBoxesAndOtherKeysChooseNothing) {
    Player player;
    std::vector<headless::InputEvent> misses;
    // The cells directly beside each end of the three boxes, then one above PLAY and one below
    // SETUP. The first pair names its type because the list's type is deduced from it; the others
    // convert to it.
    for (auto [row, column] : {std::pair{2, 36}, {2, 39}, {2, 47}, {2, 50}, {2, 29}, {2, 57}, {1, 33}, {3, 43}}) {
        const auto press = headless::click(0, row, column);
        misses.insert(misses.end(), press.begin(), press.end());
    }
    misses.push_back(headless::keyOf("ENTER"));
    misses.push_back(headless::keyOf(" "));
    player.when(2, 30, "(PLAY)", misses);
    // Escape comes after a delay, so that the misses are dealt with first and the run can still
    // end. Had one of them chosen PLAY or SETUP, answered would be true and 4200 would stand in
    // the file.
    player.frontEnd.add(headless::Trigger::afterDelay(seconds(5)), {headless::keyOf("ESC")});
    const auto result = player.run(runEndMenu);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_FALSE(answered);
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), tenZeros);
}

// A press made before the menu was drawn, on a word of row 2, counts at once.
TEST_F(EndMenu, AnEarlierPressOnAWordIsTakenInTheFirstPass) {
    Player player;
    // Column 42 lies within "(SETUP)". The press happens during the one-second wait, before the
    // menu exists, and the answer SETUP at the end shows that its position was used, not merely
    // that some button had been pressed.
    player.frontEnd.add(headless::Trigger::atTime(0), headless::click(0, 2, 42));
    player.when(3, 24, "T H E   T O P   T E N   S C O R E S", {headless::keyOf("ESC")});
    const auto result = player.run([] {
        waitSeconds(1);
        runEndMenu();
    });
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_TRUE(answered);
    EXPECT_EQ(game.endChoice, "SETUP");
}

}  // namespace
