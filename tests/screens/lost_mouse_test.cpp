// The lost-mouse screen: two pages against their tables, the alarm tune on
// each whatever the sound setting, and the end of the program.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "screens/lostmouse.h"
#include "state/gamestate.h"
#include "tests/support/player.h"
#include "tests/support/screen.h"

using testkit::ExpectedScreen;
using testkit::sameScreen;

namespace {

// Runs the lost-mouse screen once for each sound setting and checks its two pages, the blue screen
// it leaves and the tones it played. Both pages come from page(), which lays a table of lines over
// one common frame. Each page is answered by its own cue, so shots holds the pages in the order
// they appeared.
struct Line {
    int row;
    int foreground;
    const char* text;
};

ExpectedScreen page(std::initializer_list<Line> lines) {
    ExpectedScreen e;
    // The frame spans columns 22 to 60. Each 35-character line runs from column 24 to 58, which
    // leaves one blank cell inside either border.
    e.frame(5, 22, 39, 16, 14, 4, ExpectedScreen::doubleLine);
    for (const Line& line : lines) e.text(line.row, 24, line.text, line.foreground, 4);
    return e;
}

ExpectedScreen lostPage() {
    return page({{7, 0, "       L O S T     M O U S E       "},
                 {9, 14, "    YOUR COMPUTER SYSTEM CLAIMS    "},
                 {10, 14, "      THAT YOUR MOUSE IS LOST      "},
                 {12, 14, " THAT LITTLE CRITTER DOES NOT SEEM "},
                 {13, 14, "          TO BE INSTALLED          "},
                 {15, 14, "  PLEASE CHECK THE RODENTS MANUAL  "},
                 {16, 14, "      FOR PROPER INSTALLATION      "},
                 {18, 0, "            (SPACE BAR)            "}});
}

ExpectedScreen sorryPage() {
    return page({{7, 0, "             S O R R Y             "},
                 {9, 14, "   THE VARMIX CAN ONLY BE PLAYED   "},
                 {10, 14, "  IF YOU HAVE A COMPATABLE RODENT  "},
                 {12, 14, "  PLEASE COME BACK AFTER YOU HAVE  "},
                 {13, 14, "     FOUND THAT LITTLE CRITTER     "},
                 {15, 14, " YOU WILL NOW BE REUNITED WITH DOS "},
                 {16, 14, "      HAVE A PLEASANT JOURNEY      "},
                 {18, 0, "            (SPACE BAR)            "}});
}

const double alarm[] = {1260, 1530, 1260, 1530, 1260, 1530, 1260};

class LostMouse : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        game = GameState{};
        // Set after the reset above, which would otherwise wipe the parameter.
        game.soundOff = static_cast<std::int16_t>(GetParam());
    }
    testkit::Player player;
};

TEST_P(LostMouse, ShowsTwoPagesWithTheAlarmAndEndsOnABlueScreen) {
    player.when(7, 24, "       L O S T     M O U S E       ", {headless::keyOf("ESC")});
    // Both cues watch the same cell, so the differing headings are what tell the second page from
    // the first.
    player.when(7, 24, "             S O R R Y             ", {headless::keyOf("LEFT")});
    const auto result = player.run([] { showLostMouse(); });
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    ASSERT_EQ(player.shots.size(), 2u);
    EXPECT_TRUE(sameScreen(lostPage(), player.shots[0]));
    EXPECT_TRUE(sameScreen(sorryPage(), player.shots[1]));

    ExpectedScreen blue;
    for (int row = 1; row <= 25; ++row) blue.run(row, 1, 80, ' ', 7, 1);
    EXPECT_TRUE(sameScreen(blue, player.frontEnd.screen()));

    // The alarm sounds on each page even with sounds off.
    const auto& tones = player.frontEnd.tones();
    // Seven tones for each of two pages. The index modulo 7 restarts the pattern on the second
    // page: tone 6 and tone 7 are both 1260, the end of one alarm and the start of the next.
    ASSERT_EQ(tones.size(), 14u);
    for (std::size_t i = 0; i < tones.size(); ++i) EXPECT_EQ(tones[i].frequencyHz, alarm[i % 7]) << i;
}

// The value -1 silences playEndTune, but must not silence this alarm.
INSTANTIATE_TEST_SUITE_P(SoundSetting, LostMouse, ::testing::Values(0, -1));

}  // namespace
