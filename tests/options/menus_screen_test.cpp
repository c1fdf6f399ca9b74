// The options, time and speed menus cell by cell against their tables.
#include <gtest/gtest.h>

#include <string>

#include "options/optionsmenu.h"
#include "options/selectmenus.h"
#include "platform/headless/headless.h"
#include "state/gamestate.h"
#include "tests/support/player.h"
#include "tests/support/screen.h"

using testkit::ExpectedScreen;
using testkit::sameScreen;
using testkit::Player;

namespace {

const std::string tick = "\xFB";

// The sound label is a parameter because it is the one item whose text depends on the game state.
// Frames take top row, left column, width and height, so the outer one covers rows 3 to 22 and
// columns 23 to 59.
ExpectedScreen optionsScreen(const std::string& soundLabel) {
    ExpectedScreen e;
    e.frame(3, 23, 37, 20, 15, 0, ExpectedScreen::doubleLine);
    e.frame(2, 27, 29, 3, 15, 0, ExpectedScreen::doubleLine);
    // Row 3 also carries the outer frame's top border, so the heading is written after both
    // frames.
    e.text(3, 30, "G A M E   O P T I O N S", 11, 0);
    const struct {
        std::string label;
        int colour;
    } items[] = {{"SET NEW GAME TIME", 13},
                 {"SET NEW GAME SPEED", 9},
                 {"DELETE TOP TEN SCORES", 14},
                 {soundLabel, 11},
                 {"P L A Y   V A R M I X", 10}};
    for (int i = 1; i <= 5; ++i) {
        // The boxes stack without a gap: item 5 takes rows 18 to 20, with its tick in the middle
        // cell (19, 29).
        e.frame(3 * i + 3, 28, 3, 3, 12, 0, ExpectedScreen::singleLine);
        e.text(3 * i + 4, 29, tick, 15, 0);
        e.text(3 * i + 4, 33, items[i - 1].label, items[i - 1].colour, 0);
    }
    return e;
}

class MenuScreens : public ::testing::Test {
protected:
    // The game state is global, so it is reset before each test; a test sets the field it examines
    // after this.
    void SetUp() override { game = GameState{}; }
    Player player;
};

// The label names the setting a press would switch to, not the one in force: 0 means sounds are on
// and offers OFF.
struct SoundCase {
    int soundOff;
    const char* label;
};

class OptionsScreen : public MenuScreens, public ::testing::WithParamInterface<SoundCase> {};

// Escape leads to the end screen and a key there ends the run, so no item is chosen. Each cue met
// adds a shot: the menu first, then the end screen.
TEST_P(OptionsScreen, ShowsTheFiveItemsAndTheSoundLabelTheOtherWay) {
    game.soundOff = static_cast<std::int16_t>(GetParam().soundOff);
    player.when(3, 30, "G A M E   O P T I O N S", {headless::keyOf("ESC")});
    player.when(7, 32, "   T H E   E N D   ", {headless::keyOf(" ")});
    ASSERT_EQ(player.run(optionsMenu).exitStatus, 0);
    ASSERT_EQ(player.shots.size(), 2u);
    EXPECT_TRUE(sameScreen(optionsScreen(GetParam().label), player.shots[0]));
}

// The trailing blank makes both labels 19 cells long, so either one fully covers the other.
INSTANTIATE_TEST_SUITE_P(Sound, OptionsScreen,
                         ::testing::Values(SoundCase{0, "TOGGLE SOUND TO OFF"}, SoundCase{-1, "TOGGLE SOUND TO ON "}));

// Items count from 1, in three bands of five. Item 8 gives 7 / 5 = 1 and 7 % 5 = 2, so its box
// starts at row 13, column 36.
int itemTop(int item) { return 8 + 5 * ((item - 1) / 5); }
int itemLeft(int item) { return 6 + 15 * ((item - 1) % 5); }

// The frames, ticks and heading both menus share; `frame` is the menu's colour.
ExpectedScreen selectScreen(int frame, int headingLeft, int headingWidth, int headingColumn, int headingColour,
                            const std::string& heading) {
    ExpectedScreen e;
    e.frame(2, headingLeft, headingWidth, 3, frame, 0, ExpectedScreen::singleLine);
    e.text(3, headingColumn, heading, headingColour, 0);
    e.frame(6, 3, 77, 17, frame, 0, ExpectedScreen::singleLine);
    for (int item = 1; item <= 15; ++item) {
        e.frame(itemTop(item), itemLeft(item), 3, 3, frame, 0, ExpectedScreen::singleLine);
        e.text(itemTop(item) + 1, itemLeft(item) + 1, tick, 15, 0);
    }
    return e;
}

ExpectedScreen timeScreen(int marked) {
    ExpectedScreen e = selectScreen(13, 23, 37, 26, 9, "S E L E C T   G A M E   T I M E");
    const char* labels[] = {"01 MIN.", "02 MIN.", "03 MIN.", "04 MIN.", "05 MIN.", "06 MIN.", "07 MIN.", "08 MIN.",
                            "09 MIN.", "10 MIN.", "11 MIN.", "12 MIN.", "13 MIN.", "14 MIN.", "15 MIN."};
    for (int item = 1; item <= 15; ++item) {
        const std::string label = labels[item - 1];
        e.text(itemTop(item) + 1, itemLeft(item) + 4, label, 9, 0);
        // Written over the label just placed, so the two digits end in colour 10 and " MIN." stays
        // in 9; the order matters.
        e.text(itemTop(item) + 1, itemLeft(item) + 4, label.substr(0, 2), 10, 0);
    }
    // Colour 26 is 10 plus 16, that is colour 10 blinking. It replaces the plain tick from
    // selectScreen; 0 leaves all fifteen plain.
    if (marked) e.text(itemTop(marked) + 1, itemLeft(marked) + 1, tick, 26, 0);
    return e;
}

ExpectedScreen speedScreen(int marked) {
    ExpectedScreen e = selectScreen(9, 22, 39, 25, 13, "S E L E C T   G A M E   S P E E D");
    e.text(itemTop(1) + 1, itemLeft(1) + 4, "SLOWEST", 10, 0);
    e.text(itemTop(15) + 1, itemLeft(15) + 4, "FASTEST", 10, 0);
    for (int item = 2; item <= 14; ++item) {
        e.text(itemTop(item) + 1, itemLeft(item) + 4, "SPEED " + std::to_string(item), 13, 0);
        // "SPEED " is six cells long, so the number starts at 4 + 6 = 10 cells from the box's left
        // edge.
        e.text(itemTop(item) + 1, itemLeft(item) + 10, std::to_string(item), 10, 0);
    }
    if (marked) e.text(itemTop(marked) + 1, itemLeft(marked) + 1, tick, 26, 0);
    return e;
}

struct MarkCase {
    int inForce;
    int markedItem;  // 0: none blinks
};

class TimeScreen : public MenuScreens, public ::testing::WithParamInterface<MarkCase> {};

// The click lands on item 1's tick and ends the menu. The shot is taken when the heading appears,
// so it still shows the mark for the value set here.
TEST_P(TimeScreen, MarksTheMinutesInForce) {
    game.savedMinutes = static_cast<std::int16_t>(GetParam().inForce);
    player.when(3, 26, "S E L E C T   G A M E   T I M E", headless::click(0, 9, 7));
    ASSERT_EQ(player.run(selectGameTime).exitStatus, 0);
    ASSERT_EQ(player.shots.size(), 1u);
    EXPECT_TRUE(sameScreen(timeScreen(GetParam().markedItem), player.shots[0]));
}

// Minutes equal item numbers; 0 and 16 lie just outside 1 to 15 and mark nothing.
INSTANTIATE_TEST_SUITE_P(InForce, TimeScreen,
                         ::testing::Values(MarkCase{7, 7}, MarkCase{1, 1}, MarkCase{15, 15}, MarkCase{0, 0},
                                           MarkCase{16, 0}));

class SpeedScreen : public MenuScreens, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(SpeedScreen, MarksTheSpeedCountInForce) {
    game.savedSpeedCount = static_cast<std::int16_t>(GetParam().inForce);
    player.when(3, 25, "S E L E C T   G A M E   S P E E D", headless::click(0, 9, 7));
    ASSERT_EQ(player.run(selectGameSpeed).exitStatus, 0);
    ASSERT_EQ(player.shots.size(), 1u);
    EXPECT_TRUE(sameScreen(speedScreen(GetParam().markedItem), player.shots[0]));
}

// Counts fall by 1000 an item from 18000, so 14000 is item 5. Only an exact match is marked: 14001
// is not rounded to its neighbour.
INSTANTIATE_TEST_SUITE_P(InForce, SpeedScreen,
                         ::testing::Values(MarkCase{14000, 5}, MarkCase{18000, 1}, MarkCase{4000, 15},
                                           MarkCase{14001, 0}, MarkCase{0, 0}));

}  // namespace
