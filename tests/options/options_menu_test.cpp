// The options menu on the headless front-end: the sound item, the wipe of
// the top ten once a visit, the time and speed choices, play and Escape.
#include <gtest/gtest.h>

#include "options/optionsmenu.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "state/gamestate.h"
#include "tests/support/player.h"

using testkit::Player;
using headless::click;
using headless::keyOf;

namespace {

const std::string heading = "G A M E   O P T I O N S";
const std::string theEnd = "   T H E   E N D   ";
const std::string tenZeros = "0,0,0,0,0,0,0,0,0,0\r\n";

bool returned = false;

void runOptionsMenu() {
    optionsMenu();
    returned = true;
}

std::vector<headless::InputEvent> concat(std::initializer_list<std::vector<headless::InputEvent>> parts) {
    std::vector<headless::InputEvent> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class OptionsMenu : public ::testing::Test {
protected:
    void SetUp() override {
        game = GameState{};
        returned = false;
    }
    TempFolder folder;
    Player player;
};

TEST_F(OptionsMenu, SoundItemTurnsSoundsOffAndStaysOffUntilTheMenuIsDrawnAgain) {
    std::int16_t afterFirstPress = 99;
    player.when(3, 30, heading, click(0, 16, 29));
    player.when(16, 33, "SOUND IS TURNED OFF", concat({click(0, 15, 28), click(0, 17, 30)}),
                [&](headless::HeadlessFrontEnd&) { afterFirstPress = game.soundOff; });
    // The repeated readings of those presses leave sounds off; then a visit
    // to the time menu draws the menu again.
    player.when(16, 33, "SOUND IS TURNED OFF", click(0, 7, 29));
    player.when(3, 26, "S E L E C T   G A M E   T I M E", click(0, 19, 22));
    player.when(16, 33, "TOGGLE SOUND TO ON ", click(0, 16, 29));
    player.when(16, 33, "SOUND IS TURNED ON ", click(0, 19, 29));
    const auto result = player.run(runOptionsMenu);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    ASSERT_TRUE(player.allCuesSeen());
    EXPECT_TRUE(returned);
    EXPECT_EQ(afterFirstPress, -1);
    EXPECT_EQ(game.soundOff, 0);

    // The confirmation blinks light cyan over the label.
    const platform::Cell& first = player.shots[1].cell(16, 33);
    EXPECT_EQ(first.foreground, 11);
    EXPECT_TRUE(first.blink);
    EXPECT_EQ(game.gameMinutes, 12);
}

TEST_F(OptionsMenu, PressesRepeatedInTheSoundBoxKeepTheSameSetting) {
    player.when(3, 30, heading, click(0, 16, 29));
    for (int column : {28, 29, 30}) player.when(16, 33, "SOUND IS TURNED OFF", click(0, 17, column));
    player.when(16, 33, "SOUND IS TURNED OFF", click(0, 19, 29));
    const auto result = player.run(runOptionsMenu);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_TRUE(player.allCuesSeen());
    EXPECT_EQ(game.soundOff, -1);
}

// Between two visits the top ten file is set back to other scores: only the
// first press of a visit wipes it.
void twoVisits() {
    optionsMenu();
    setColour(7, 0);
    clearScreen();
    moveCursor(1, 1);
    writeText("BETWEEN VISITS", stay);
    while (pollKey().empty()) {
    }
    optionsMenu();
    returned = true;
}

TEST_F(OptionsMenu, TopTenIsWipedOnceAVisit) {
    const std::string fives = "5,5,5,5,5,5,5,5,5,5\r\n";
    folder.write("TOPSCORE.DAT", "9,8,7,6,5,4,3,2,1,0\r\n");
    std::string afterWipe, afterSecondPress, secondVisitStart, secondVisitWipe;
    player.when(3, 30, heading, click(0, 13, 29));
    player.when(13, 33, "OLD SCORES ARE DELETED", click(0, 12, 28), [&](headless::HeadlessFrontEnd&) {
        afterWipe = folder.read("TOPSCORE.DAT");
        folder.write("TOPSCORE.DAT", fives);
    });
    player.when(13, 33, "OLD SCORES ARE DELETED", click(0, 10, 29));
    player.when(3, 25, "S E L E C T   G A M E   S P E E D", click(0, 9, 37));
    player.when(13, 33, "DELETE TOP TEN SCORES", click(0, 14, 30));
    player.when(13, 33, "DELETE TOP TEN SCORES", click(0, 19, 29),
                [&](headless::HeadlessFrontEnd&) { afterSecondPress = folder.read("TOPSCORE.DAT"); });
    player.when(1, 1, "BETWEEN VISITS", concat({click(0, 1, 1), {keyOf(" ")}}));
    player.when(13, 33, "DELETE TOP TEN SCORES", click(0, 13, 29),
                [&](headless::HeadlessFrontEnd&) { secondVisitStart = folder.read("TOPSCORE.DAT"); });
    player.when(13, 33, "OLD SCORES ARE DELETED", click(0, 19, 29),
                [&](headless::HeadlessFrontEnd&) { secondVisitWipe = folder.read("TOPSCORE.DAT"); });
    const auto result = player.run(twoVisits);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    ASSERT_TRUE(player.allCuesSeen());
    EXPECT_TRUE(returned);
    EXPECT_EQ(afterWipe, tenZeros);
    EXPECT_EQ(afterSecondPress, fives);
    EXPECT_EQ(secondVisitStart, fives);
    EXPECT_EQ(secondVisitWipe, tenZeros);
    EXPECT_EQ(game.speedCount, 16000);

    const platform::Cell& notice = player.shots[1].cell(13, 33);
    EXPECT_EQ(notice.foreground, 14);
    EXPECT_TRUE(notice.blink);
}

TEST_F(OptionsMenu, EscapeLeadsToTheEndAndStatusZero) {
    player.when(3, 30, heading, {keyOf("ESC")});
    player.when(7, 32, theEnd, {keyOf("ENTER")});
    const auto result = player.run(runOptionsMenu);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_TRUE(player.allCuesSeen());
    EXPECT_FALSE(returned);
    EXPECT_EQ(player.frontEnd.screen().cell(12, 40).background, 1);  // the empty blue screen
    EXPECT_EQ(player.frontEnd.mouseCursor(), std::nullopt);
}

// The time and speed menus read no keys: an Escape typed there waits for the
// options menu, which reads it after the speed is chosen.
TEST_F(OptionsMenu, EscapeTypedInTheSpeedMenuIsReadByTheOptionsMenu) {
    player.when(3, 30, heading, click(0, 10, 29));
    player.when(3, 25, "S E L E C T   G A M E   S P E E D", concat({{keyOf("ESC")}, click(0, 19, 67)}));
    player.when(7, 32, theEnd, {keyOf(" ")});
    const auto result = player.run(runOptionsMenu);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_TRUE(player.allCuesSeen());
    EXPECT_FALSE(returned);
    EXPECT_EQ(game.speedCount, 4000);
    EXPECT_EQ(game.savedSpeedCount, 4000);
}

TEST_F(OptionsMenu, ChoicesSetBothFieldsAndAreMarkedOnTheNextVisit) {
    game.savedMinutes = 7;
    game.savedSpeedCount = 10000;
    player.when(3, 30, heading, click(0, 7, 29));
    player.when(3, 26, "S E L E C T   G A M E   T I M E", click(0, 20, 23));  // 12 MIN.
    player.when(3, 30, heading, click(0, 10, 29));
    player.when(3, 25, "S E L E C T   G A M E   S P E E D", click(0, 8, 66));  // SPEED 5
    player.when(3, 30, heading, click(0, 8, 30));
    player.when(3, 26, "S E L E C T   G A M E   T I M E", click(0, 13, 6));  // 06 MIN.
    player.when(3, 30, heading, click(0, 11, 28));
    player.when(3, 25, "S E L E C T   G A M E   S P E E D", click(0, 20, 53));  // SPEED 14
    player.when(3, 30, heading, click(0, 20, 30));
    const auto result = player.run(runOptionsMenu);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    ASSERT_TRUE(player.allCuesSeen());
    EXPECT_TRUE(returned);
    EXPECT_EQ(game.gameMinutes, 6);
    EXPECT_EQ(game.savedMinutes, 6);
    EXPECT_EQ(game.speedCount, 5000);
    EXPECT_EQ(game.savedSpeedCount, 5000);

    // The tick of the setting in force blinks; the others do not.
    const auto blinking = [](const platform::Screen& screen, int row, int column) {
        return screen.cell(row, column).blink;
    };
    EXPECT_TRUE(blinking(player.shots[1], 14, 22));  // 07 MIN. at first
    EXPECT_TRUE(blinking(player.shots[3], 14, 52));  // 10000: SPEED 9
    EXPECT_TRUE(blinking(player.shots[5], 19, 22));  // 12 MIN. after choosing it
    EXPECT_FALSE(blinking(player.shots[5], 14, 22));
    EXPECT_TRUE(blinking(player.shots[7], 9, 67));  // SPEED 5 after choosing it
    EXPECT_FALSE(blinking(player.shots[7], 14, 52));
}

// Only the 3 x 3 boxes count: presses on the labels, beside the boxes and
// on the frames around them choose nothing.
TEST_F(OptionsMenu, PressesOutsideTheBoxesChooseNothing) {
    std::vector<headless::InputEvent> misses;
    for (auto [row, column] : {std::pair{7, 31}, {7, 33}, {7, 27}, {5, 29}, {21, 29}, {19, 40}, {3, 29}})
        misses = concat({misses, click(0, row, column)});
    player.when(3, 30, heading, misses);
    player.frontEnd.add(headless::Trigger::afterDelay(headless::seconds(2)), {keyOf("ESC")});
    player.when(7, 32, theEnd, {keyOf(" ")});
    const auto result = player.run(runOptionsMenu);
    // Had a press opened the time menu, Escape would not be read there.
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_FALSE(returned);
    EXPECT_EQ(game.gameMinutes, 0);
    EXPECT_EQ(game.soundOff, 0);
    EXPECT_FALSE(folder.exists("TOPSCORE.DAT"));
}

// A press still lying on the play item when the menu is drawn starts play.
TEST_F(OptionsMenu, AnEarlierPressOnPlayReturnsAtOnce) {
    player.frontEnd.add(headless::Trigger::atTime(0), click(0, 19, 29));
    const auto result = player.run([] {
        waitSeconds(1);
        runOptionsMenu();
    });
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_TRUE(returned);
}

}  // namespace
