// The game screen, cell by cell and colour by colour, against the layout
// table of the playfield; and resetLanes, which touches nothing but the lanes.
#include <gtest/gtest.h>

#include "draw/playfield.h"
#include "platform/console.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "tests/draw/playfield_fixture.h"
#include "tests/support/player.h"
#include "tests/support/screen.h"

namespace {

using testkit::ExpectedScreen;
using playfieldfixture::startingPlayfield;
using playfieldfixture::idleLane;
using playfieldfixture::V2;
using playfieldfixture::block;

// Compares the whole screen, including cells the layout table never sets, such as column 6 between
// the title column and the grid.
TEST(Playfield, DrawsTheStartingScreenCellByCell) {
    headless::HeadlessFrontEnd fe;
    int foreground = -1, background = -1;
    testkit::runBody(fe, [&] {
        // Whatever was on the screen before goes.
        setColour(14, 4);
        // Clearing in yellow on red first makes a cell that drawPlayfield skips stand out by its
        // colour.
        clearScreen();
        drawPlayfield();
        foreground = platform::runtime().screen.foreground();
        background = platform::runtime().screen.background();
    });
    EXPECT_TRUE(testkit::sameScreen(startingPlayfield(), fe.screen(), testkit::Likeness::exact));
    EXPECT_EQ(foreground, 1) << "blue on black is left in force";
    EXPECT_EQ(background, 0);
}

TEST(Playfield, EveryLaneReadsTheSameIdleRow) {
    headless::HeadlessFrontEnd fe;
    testkit::runBody(fe, [] { drawPlayfield(); });
    // Built up to the full 73 columns from 7 to 79: a border, the three-column star cell and its
    // border make 5, then 17 cells of three blocks and a border make 68.
    std::string lane = V2 + " * " + V2;
    for (int cell = 2; cell <= 18; ++cell) lane += block + block + block + V2;
    for (int row = 5; row <= 23; row += 2) EXPECT_EQ(fe.textAt(row, 7, 73), lane) << "lane row " << row;
    // Row 11 is the gap between THE, which ends on row 9, and VARMIX, which starts on row 13. The
    // blank there is code 0, not a space.
    EXPECT_EQ(fe.textAt(11, 3, 1), std::string(1, '\0')) << "row 11 of the title column stays blank";
}

// The cursor is placed but not shown, so a show call left unbalanced by drawPlayfield would make
// it appear.
TEST(Playfield, DoesNotShowOrHideTheMouseCursor) {
    headless::HeadlessFrontEnd fe;
    testkit::runBody(fe, [] {
        resetMouse();
        placeMouseCursor(16, 8);
        drawPlayfield();
    });
    EXPECT_FALSE(fe.mouseCursor().has_value());
}

// Every cell of the screen gets a mark that the playfield never uses.
void scribbleEverywhere() {
    setColour(13, 5);
    for (int row = 1; row <= 25; ++row) {
        moveCursor(row, 1);
        writeText(std::string(80, '?'), stay);
    }
}

// The expected lanes cover only columns 8 to 10 and the three-column cells from 12 to 78. The
// borders between them must keep the mark, which proves that resetLanes does not redraw the grid.
TEST(Playfield, ResetLanesRedrawsTheLanesAndNothingElse) {
    headless::HeadlessFrontEnd fe;
    int foreground = -1, background = -1;
    testkit::runBody(fe, [&] {
        resetMouse();
        placeMouseCursor(16, 8);
        showMouseCursor();
        scribbleEverywhere();
        resetLanes();
        foreground = platform::runtime().screen.foreground();
        background = platform::runtime().screen.background();
    });
    ExpectedScreen expected;
    for (int row = 1; row <= 25; ++row) expected.run(row, 1, 80, '?', 13, 5);
    for (int row = 5; row <= 23; row += 2) idleLane(expected, row);
    EXPECT_TRUE(testkit::sameScreen(expected, fe.screen(), testkit::Likeness::exact));
    EXPECT_EQ(foreground, 8) << "dark grey on black is left in force";
    EXPECT_EQ(background, 0);
    ASSERT_TRUE(fe.mouseCursor().has_value()) << "the cursor shows again afterwards";
    // Pixel (16, 8) in cells of 8 by 8 pixels is column 16 / 8 + 1 = 3 and row 8 / 8 + 1 = 2, so
    // the cursor must not have moved.
    EXPECT_EQ(fe.mouseCursor()->row, 2);
    EXPECT_EQ(fe.mouseCursor()->column, 3);
}

// The hide cancels the earlier show. If resetLanes showed the cursor without a matching hide of
// its own, it would become visible here.
TEST(Playfield, ResetLanesLeavesAHiddenCursorHidden) {
    headless::HeadlessFrontEnd fe;
    testkit::runBody(fe, [] {
        resetMouse();
        showMouseCursor();
        hideMouseCursor();
        resetLanes();
    });
    EXPECT_FALSE(fe.mouseCursor().has_value()) << "hide and show nest";
}

// Row 9 is the third lane; column 8 starts its star cell and column 40 is cell 9, as 4 * 9 + 4 =
// 40. Both are overwritten with their own characters in light red, so only the colour tells
// whether resetLanes restored them.
TEST(Playfield, ResetLanesRestoresCellsDrawnOverDuringPlay) {
    headless::HeadlessFrontEnd fe;
    testkit::runBody(fe, [] {
        drawPlayfield();
        setColour(12, 0);
        moveCursor(9, 8);
        writeText(" * ", stay);
        moveCursor(9, 40);
        writeText("\xDB\xDB\xDB", stay);
        resetLanes();
    });
    EXPECT_TRUE(testkit::sameScreen(startingPlayfield(), fe.screen(), testkit::Likeness::exact));
}

}  // namespace
