// The title, notice and closing screens, cell by cell against their tables,
// and the key waits between them.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/mouse.h"
#include "screens/title.h"
#include "state/gamestate.h"
#include "tests/support/player.h"
#include "tests/support/screen.h"

using testkit::ExpectedScreen;
using testkit::sameScreen;
using testkit::Player;

namespace {

// Plays the title, notice and closing screens on a headless front-end and compares them cell by
// cell with expected screens built here. The builders draw in layers, so their order matters: the
// second title stage starts from the first, and the closing screen reuses the computer picture
// with another sign. In the tests a cue waits for a text at a given cell, keeps a copy of the
// screen in shots and then sends its keys. So shots hold what stood before a key, and
// frontEnd.screen() what is left when the run ends.
const std::string blank19(19, ' ');
constexpr char block = '\xDB';

// The computer picture, drawn step by step as its table gives it; later
// steps cover earlier ones.
void expectComputer(ExpectedScreen& e, const std::string (&sign)[5]) {
    e.run(2, 26, 31, block, 7, 1);
    for (int row = 3; row <= 11; ++row) {
        e.run(row, 26, 2, block, 7, 1);
        e.run(row, 55, 2, block, 7, 1);
    }
    e.run(12, 26, 31, block, 7, 1);
    e.text(12, 48, "\xFE \xFE \xFE", 0, 7);
    e.run(13, 37, 9, block, 7, 1);
    e.run(14, 32, 19, block, 7, 1);
    // Fills columns 28 to 54, exactly the gap between the side bars at 26-27 and 55-56.
    for (int row = 3; row <= 11; ++row) e.run(row, 28, 27, '\xB0', 7, 0);
    // Black on black, so the frame's lines can't be seen, but sameCell still compares their
    // characters. It spans rows 4 to 10, which leaves rows 5 to 9 for the five sign lines.
    e.frame(4, 30, 23, 7, 0, 0, ExpectedScreen::doubleLine);
    for (int i = 0; i < 5; ++i) e.text(5 + i, 32, sign[i], 15, 4);
    e.frame(16, 16, 52, 7, 4, 7, ExpectedScreen::singleLine);
    e.run(17, 18, 4, block, 4, 0);
    // Covers the middle two of the four blocks just drawn; those at columns 18 and 21 stay.
    e.text(17, 19, "PC", 0, 4);
    e.run(21, 18, 34, '\xF0', 0, 7);
    e.frame(17, 53, 13, 5, 15, 0, ExpectedScreen::singleLine);
    e.text(18, 55, "\xCD\xCD\xCD\xCD\xED\xCD\xCD\xCD\xCD", 4, 0);
    e.text(20, 55, "\xCD\xCD\xCD\xCD\xED\xCD\xCD\xCD\xCD", 4, 0);
    // Foreground 18 is 16 + 2, so this one cell is expected to blink in colour 2.
    e.text(18, 54, "\xFE", 18, 0);
    e.text(24, 36, "(SPACE BAR)", 7, 0);
}

ExpectedScreen titleFirstStage() {
    ExpectedScreen e;
    // Entry i of the sign lands on row 5 + i, so the maker's name stands on row 6, where the title
    // cues look for it. Blank lines are passed at the full 19 characters because their cells must
    // carry the sign's colours too.
    expectComputer(e, {blank19, "   K E L V O R N   ", blank19, "  P R E S E N T S  ", blank19});
    return e;
}

ExpectedScreen titleSecondStage() {
    ExpectedScreen e = titleFirstStage();
    // Covers the whole inner frame, rows 4 to 10 and columns 30 to 52, old sign included. With 7
    // on 7 a block looks like a blank, yet the comparison tells them apart, so cells outside the
    // three texts must hold the block character.
    for (int row = 4; row <= 10; ++row) e.run(row, 30, 23, block, 7, 7);
    e.text(5, 32, "       T H E       ", 0, 7);
    e.text(7, 32, "    V A R M I X    ", 0, 7);
    e.text(9, 32, "    VERSION 1.0    ", 4, 7);
    return e;
}

class InformationScreens : public ::testing::Test {
protected:
    // game is shared by the whole program, so it is reset to keep one test's state out of the
    // next.
    void SetUp() override { game = GameState{}; }
    Player player;
};

TEST_F(InformationScreens, TitleShowsTheMakerThenTheGameAfterAKey) {
    player.when(6, 32, "   K E L V O R N   ", {headless::keyOf(" ")});
    const auto result = player.run(showTitle);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    // Must stop the test on failure, because shots[0] is read next.
    ASSERT_EQ(player.shots.size(), 1u);
    EXPECT_TRUE(sameScreen(titleFirstStage(), player.shots[0]));
    EXPECT_TRUE(sameScreen(titleSecondStage(), player.frontEnd.screen()));
    // One 850 Hz tick for each stage, the second after the key.
    const auto& tones = player.frontEnd.tones();
    ASSERT_EQ(tones.size(), 2u);
    for (const auto& tone : tones) EXPECT_EQ(tone.frequencyHz, 850);
}

class TitleKeys : public InformationScreens, public ::testing::WithParamInterface<const char*> {};

// Whatever the screen asks for, every key moves on to the second stage.
TEST_P(TitleKeys, AnyKeyLeadsToTheSecondStage) {
    player.when(6, 32, "   K E L V O R N   ", {headless::keyOf(GetParam())});
    const auto result = player.run(showTitle);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_TRUE(sameScreen(titleSecondStage(), player.frontEnd.screen()));
}

INSTANTIATE_TEST_SUITE_P(Keys, TitleKeys, ::testing::Values(" ", "ESC", "UP", "RIGHT", "F1", "F12", "ENTER", "x"));

TEST_F(InformationScreens, TitleKeyTypedEarlyEndsTheWaitAtOnce) {
    // The key is due at time 0 and not tied to a cue, so it does not depend on the title being
    // shown first.
    player.frontEnd.add(headless::Trigger::atTime(0), {headless::keyOf("DOWN")});
    const auto result = player.run(showTitle);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_TRUE(sameScreen(titleSecondStage(), player.frontEnd.screen()));
    EXPECT_LT(result.elapsed, headless::seconds(1));
}

TEST_F(InformationScreens, TitleWaitsWhileNoKeyComes) {
    // No key is ever sent, so this limit is what ends the run. The empty exitStatus below then
    // shows that showTitle was still waiting.
    player.frontEnd.timeLimit = headless::seconds(30);
    const auto result = player.run(showTitle);
    EXPECT_FALSE(result.exitStatus.has_value());
    EXPECT_TRUE(sameScreen(titleFirstStage(), player.frontEnd.screen()));
}

ExpectedScreen noticeScreen() {
    ExpectedScreen e;
    e.frame(4, 6, 70, 17, 0, 7, ExpectedScreen::doubleLine);
    e.text(6, 17, "T O P   O F   T H E   L I N E   S H A R E W A R E", 4, 7);
    for (int row = 8; row <= 18; ++row) e.run(row, 9, 64, ' ', 0, 7);
    e.text(8, 9, "  P L E A S E   G I V E   A L L   O F   Y O U R   F R I E N D S ", 0, 7);
    e.text(10, 9, "              A   C O P Y   O F   T H E   V A R M I X           ", 0, 7);
    e.text(16, 9, "                        T H A N K   Y O U                       ", 0, 7);
    e.text(18, 9, "        F O R   Y O U R   A N T I C I P A T E D   H E L P       ", 0, 7);
    // The text starts with a blank at column 35, so the bracket stands at column 36, as on the
    // title. The notice cue has to include that blank to match.
    e.text(23, 35, " (SPACE BAR)", 7, 0);
    return e;
}

TEST_F(InformationScreens, NoticeShowsItsTextAndReturnsAfterAKey) {
    player.when(23, 35, " (SPACE BAR)", {headless::keyOf("F5")});
    const auto result = player.run(showNotice);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    ASSERT_EQ(player.shots.size(), 1u);
    EXPECT_TRUE(sameScreen(noticeScreen(), player.shots[0]));
    // Nothing is drawn after the key.
    EXPECT_TRUE(sameScreen(noticeScreen(), player.frontEnd.screen()));
    ASSERT_EQ(player.frontEnd.tones().size(), 1u);
    EXPECT_EQ(player.frontEnd.tones()[0].frequencyHz, 850);
}

ExpectedScreen theEndScreen() {
    ExpectedScreen e;
    // The text is the third entry, which puts it on row 7, the row both closing cues watch.
    expectComputer(e, {blank19, blank19, "   T H E   E N D   ", blank19, blank19});
    return e;
}

ExpectedScreen emptyBlueScreen() {
    ExpectedScreen e;
    // Every cell is written, because an untouched ExpectedScreen cell is on black and would not
    // match blue even when blank.
    for (int row = 1; row <= 25; ++row) e.run(row, 1, 80, ' ', 7, 1);
    return e;
}

TEST_F(InformationScreens, TheEndWaitsForAKeyThenLeavesABlueScreenAndStatusZero) {
    player.when(7, 32, "   T H E   E N D   ", {headless::keyOf("ESC")});
    const auto result = player.run([] { showTheEnd(); });
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    ASSERT_EQ(player.shots.size(), 1u);
    EXPECT_TRUE(sameScreen(theEndScreen(), player.shots[0]));
    EXPECT_TRUE(sameScreen(emptyBlueScreen(), player.frontEnd.screen()));
    // Unlike the title and the notice, this screen sounds no tick.
    EXPECT_TRUE(player.frontEnd.tones().empty());
}

TEST_F(InformationScreens, TheEndHidesTheMouseCursorBeforeLeaving) {
    player.when(7, 32, "   T H E   E N D   ", {headless::keyOf(" ")});
    const auto result = player.run([] {
        // The cursor is shown first, otherwise finding none at the end would prove nothing about
        // showTheEnd.
        showMouseCursor();
        showTheEnd();
    });
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    ASSERT_TRUE(player.frontEnd.mouseCursor() == std::nullopt);
}

}  // namespace
