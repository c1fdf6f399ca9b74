// The game screen, cell by cell and colour by colour, against the layout
// table of the playfield; and resetLanes, which touches nothing but the lanes.
#include <gtest/gtest.h>

#include "draw/playfield.h"
#include "platform/console.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "tests/draw/testscreen.h"

namespace {

using testscreen::ExpectedScreen;

// Code page 437 line pieces.
const std::string H1 = "\xC4", V1 = "\xB3";                              // single
const std::string H2 = "\xCD", V2 = "\xBA";                              // double
const std::string block = "\xDB";

// A row of the Blue Grid from column 7 to 79: `left`, then `cross` at columns
// 11, 15, ..., 75, `right` at 79, double lines between.
void gridRow(ExpectedScreen& s, int row, const std::string& left, const std::string& cross, const std::string& right) {
    s.fill(row, 7, 73, H2[0], 1, 0);
    s.put(row, 7, left, 1, 0);
    for (int column = 11; column <= 75; column += 4) s.put(row, column, cross, 1, 0);
    s.put(row, 79, right, 1, 0);
}

void idleLane(ExpectedScreen& s, int row) {
    s.put(row, 8, " * ", 8, 0);
    for (int cell = 2; cell <= 18; ++cell) s.put(row, 4 * cell + 4, block + block + block, 8, 0);
}

// The starting screen as the layout table gives it.
ExpectedScreen startingPlayfield() {
    ExpectedScreen s = testscreen::blankScreen();
    // Top-left frame, 15/0, empty inside.
    s.put(1, 1, "\xDA" + H1 + H1 + H1 + "\xBF", 15, 0);
    s.put(2, 1, V1, 15, 0);
    s.fill(2, 2, 3, '\0', 15, 0);
    s.put(2, 5, V1, 15, 0);
    s.put(3, 1, "\xC0" + H1 + H1 + H1 + "\xD9", 15, 0);
    // Status bar, 1/7.
    s.fill(1, 7, 73, H2[0], 1, 7);
    s.put(1, 7, "\xC9", 1, 7);
    s.put(1, 27, "\xCB", 1, 7);
    s.put(1, 59, "\xCB", 1, 7);
    s.put(1, 79, "\xBB", 1, 7);
    s.fill(2, 8, 71, '\0', 1, 7);
    for (int column : {7, 27, 59, 79}) s.put(2, column, V2, 1, 7);
    s.put(2, 10, "MIN:", 0, 7);
    s.put(2, 18, "SEC:", 0, 7);
    s.put(2, 32, "TIME OUTS REMAINING:", 0, 7);
    s.put(2, 54, "5", 4, 7);
    s.put(2, 62, "SCORE:", 0, 7);
    s.fill(3, 7, 73, H2[0], 1, 7);
    s.put(3, 7, "\xC8", 1, 7);
    s.put(3, 27, "\xCA", 1, 7);
    s.put(3, 59, "\xCA", 1, 7);
    s.put(3, 79, "\xBC", 1, 7);
    // Title column, 1/0, with THE and VARMIX in 10/0.
    s.put(4, 1, "\xDA" + H1 + H1 + H1 + "\xBF", 1, 0);
    for (int row = 5; row <= 23; ++row) {
        s.put(row, 1, V1, 1, 0);
        s.fill(row, 2, 3, '\0', 1, 0);
        s.put(row, 5, V1, 1, 0);
    }
    s.put(24, 1, "\xC0" + H1 + H1 + H1 + "\xD9", 1, 0);
    const std::pair<int, const char*> letters[] = {{5, "T"},  {7, "H"},  {9, "E"},  {13, "V"}, {15, "A"},
                                                   {17, "R"}, {19, "M"}, {21, "I"}, {23, "X"}};
    for (auto [row, letter] : letters) s.put(row, 3, letter, 10, 0);
    // The Blue Grid and the idle lanes.
    gridRow(s, 4, "\xC9", "\xCB", "\xBB");
    for (int row = 5; row <= 23; row += 2) {
        for (int column = 7; column <= 79; column += 4) s.put(row, column, V2, 1, 0);
        idleLane(s, row);
    }
    for (int row = 6; row <= 22; row += 2) gridRow(s, row, "\xCC", "\xCE", "\xB9");
    gridRow(s, 24, "\xC8", "\xCA", "\xBC");
    return s;
}

TEST(Playfield, DrawsTheStartingScreenCellByCell) {
    headless::HeadlessFrontEnd fe;
    int foreground = -1, background = -1;
    testscreen::runBody(fe, [&] {
        // Whatever was on the screen before goes.
        setColour(14, 4);
        clearScreen();
        drawPlayfield();
        foreground = platform::runtime().screen.foreground();
        background = platform::runtime().screen.background();
    });
    EXPECT_TRUE(testscreen::sameScreen(startingPlayfield(), fe.screen()));
    EXPECT_EQ(foreground, 1) << "blue on black is left in force";
    EXPECT_EQ(background, 0);
}

TEST(Playfield, EveryLaneReadsTheSameIdleRow) {
    headless::HeadlessFrontEnd fe;
    testscreen::runBody(fe, [] { drawPlayfield(); });
    std::string lane = V2 + " * " + V2;
    for (int cell = 2; cell <= 18; ++cell) lane += block + block + block + V2;
    for (int row = 5; row <= 23; row += 2) EXPECT_EQ(fe.textAt(row, 7, 73), lane) << "lane row " << row;
    EXPECT_EQ(fe.textAt(11, 3, 1), std::string(1, '\0')) << "row 11 of the title column stays blank";
}

TEST(Playfield, DoesNotShowOrHideTheMouseCursor) {
    headless::HeadlessFrontEnd fe;
    testscreen::runBody(fe, [] {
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

TEST(Playfield, ResetLanesRedrawsTheLanesAndNothingElse) {
    headless::HeadlessFrontEnd fe;
    int foreground = -1, background = -1;
    testscreen::runBody(fe, [&] {
        resetMouse();
        placeMouseCursor(16, 8);
        showMouseCursor();
        scribbleEverywhere();
        resetLanes();
        foreground = platform::runtime().screen.foreground();
        background = platform::runtime().screen.background();
    });
    ExpectedScreen expected;
    for (int row = 1; row <= 25; ++row) expected.fill(row, 1, 80, '?', 13, 5);
    for (int row = 5; row <= 23; row += 2) idleLane(expected, row);
    EXPECT_TRUE(testscreen::sameScreen(expected, fe.screen()));
    EXPECT_EQ(foreground, 8) << "dark grey on black is left in force";
    EXPECT_EQ(background, 0);
    ASSERT_TRUE(fe.mouseCursor().has_value()) << "the cursor shows again afterwards";
    EXPECT_EQ(fe.mouseCursor()->row, 2);
    EXPECT_EQ(fe.mouseCursor()->column, 3);
}

TEST(Playfield, ResetLanesLeavesAHiddenCursorHidden) {
    headless::HeadlessFrontEnd fe;
    testscreen::runBody(fe, [] {
        resetMouse();
        showMouseCursor();
        hideMouseCursor();
        resetLanes();
    });
    EXPECT_FALSE(fe.mouseCursor().has_value()) << "hide and show nest";
}

TEST(Playfield, ResetLanesRestoresCellsDrawnOverDuringPlay) {
    headless::HeadlessFrontEnd fe;
    testscreen::runBody(fe, [] {
        drawPlayfield();
        setColour(12, 0);
        moveCursor(9, 8);
        writeText(" * ", stay);
        moveCursor(9, 40);
        writeText("\xDB\xDB\xDB", stay);
        resetLanes();
    });
    EXPECT_TRUE(testscreen::sameScreen(startingPlayfield(), fe.screen()));
}

}  // namespace
