// The writing rules of the text screen, through the console operations.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/headless/headless.h"

namespace {

// Runs `body` as a program on a fresh headless console and returns the screen.
template <typename Body>
platform::Screen after(Body body) {
    // The lambda handed to run captures nothing, so it reaches the body through this static
    // pointer. A lambda has a type of its own, so each one passed in gets its own instance of this
    // template and its own pointer, set anew at every call before the run starts.
    static Body* current;
    current = &body;
    headless::HeadlessFrontEnd fe;
    headless::run(fe, [] {
        (*current)();
        endProgram();
    });
    return fe.screen();
}

std::string row(const platform::Screen& s, int r) { return s.rowText(r); }
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(Screen, NewLineOnRow25WritesThereAndScrollsRowsOneTo24) {
    auto s = after([] {
        moveCursor(1, 1);
        writeText("first", stay);
        moveCursor(24, 1);
        writeText("last", stay);
        // Row 25 lies outside the scrolled rows: ABC stays where it was written, while the line
        // ending moves "last" from row 24 to row 23 and drops "first" off the top.
        moveCursor(25, 1);
        writeText("ABC", newLine);
        writeText("*", stay);  // the cursor is now row 24, column 1
    });
    EXPECT_EQ(row(s, 25), "ABC" + blanks(77));
    EXPECT_EQ(row(s, 1), blanks(80)) << "the old row 1 scrolled away";
    EXPECT_EQ(row(s, 23), "last" + blanks(76));
    EXPECT_EQ(row(s, 24), "*" + blanks(79));
}

TEST(Screen, EightyCharactersOnRow24ScrollNothingUntilTheNextGlyph) {
    auto s = after([] {
        moveCursor(1, 1);
        writeText("top", stay);
        moveCursor(24, 1);
        writeText(std::string(80, 'x'), stay);
    });
    EXPECT_EQ(row(s, 24), std::string(80, 'x'));
    EXPECT_EQ(row(s, 1), "top" + blanks(77));

    // The same steps on a fresh console plus one glyph. The y finds row 24 full, so the rows
    // scroll first and it lands in column 1; only now is "top" lost.
    auto t = after([] {
        moveCursor(1, 1);
        writeText("top", stay);
        moveCursor(24, 1);
        writeText(std::string(80, 'x'), stay);
        writeText("y", stay);
    });
    EXPECT_EQ(row(t, 23), std::string(80, 'x'));
    EXPECT_EQ(row(t, 24), "y" + blanks(79));
    EXPECT_EQ(row(t, 1), blanks(80));
}

TEST(Screen, FitRuleMovesAWholeTextThatDoesNotFitToTheNextRow) {
    auto s = after([] {
        // From column 76 five cells are left, 76 to 80. Eight characters do not fit, so the whole
        // text starts at column 1 of row 4 and row 3 stays blank.
        moveCursor(3, 76);
        writeText("ABCDEFGH", stay);
        moveCursor(6, 1);
        // 85 characters fit no row. The text starts at column 1, where moving down would gain
        // nothing, fills 80 cells and runs on with the last five.
        writeText(std::string(80, 'a') + "bcdef", stay);
    });
    EXPECT_EQ(row(s, 3), blanks(80));
    EXPECT_EQ(row(s, 4), "ABCDEFGH" + blanks(72));
    EXPECT_EQ(row(s, 6), std::string(80, 'a'));
    EXPECT_EQ(row(s, 7), "bcdef" + blanks(75));
}

TEST(Screen, PicturesAreWrittenWithoutTheFitRule) {
    auto s = after([] {
        moveCursor(3, 76);
        // The picture gives the nine characters 1,234,567. Five of them fill columns 76 to 80 and
        // the other four go on at row 4, so a number may be split where a text would move.
        writePicture("#,###,###", 1234567, stay);
    });
    EXPECT_EQ(row(s, 3).substr(75), "1,234");
    EXPECT_EQ(row(s, 4).substr(0, 5), ",567 ");
}

TEST(Screen, CharacterZeroPaintsBlankCellsInTheCurrentColours) {
    auto s = after([] {
        setColour(4, 7);
        moveCursor(5, 3);
        // 76 cells from column 3 end at column 78, so column 79 must keep background 0. The cells
        // hold character 0, not the 32 that clearScreen leaves.
        writeText(std::string(76, '\0'), stay);
    });
    for (int c = 3; c <= 78; ++c) {
        EXPECT_EQ(s.cell(5, c).background, 7);
        EXPECT_EQ(s.cell(5, c).character, 0);
    }
    EXPECT_EQ(s.cell(5, 79).background, 0);
}

TEST(Screen, ClearScreenFillsAllRowsWithTheCurrentColour) {
    auto s = after([] {
        setColour(7, 1);
        clearScreen();
    });
    // Row 25 is included, although scrolling leaves it alone.
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(s.cell(r, c).character, 32);
            ASSERT_EQ(s.cell(r, c).background, 1);
            ASSERT_EQ(s.cell(r, c).foreground, 7);
        }
}

TEST(Screen, BlinkingForegroundsAndBackgroundsShownModEight) {
    auto s = after([] {
        // Foreground 26 is 16 + 10: colour 10, blinking. Background 9 below is shown as 9 mod 8 =
        // 1.
        setColour(26, 0);
        moveCursor(1, 1);
        writeText("B", stay);
        setColour(7, 9);
        writeText("W", stay);
    });
    EXPECT_EQ(s.cell(1, 1).foreground, 10);
    EXPECT_TRUE(s.cell(1, 1).blink);
    EXPECT_EQ(s.cell(1, 2).foreground, 7);
    EXPECT_EQ(s.cell(1, 2).background, 1);
    EXPECT_FALSE(s.cell(1, 2).blink);
}

TEST(Screen, IntegerFormAndNewLineEnding) {
    auto s = after([] {
        moveCursor(2, 1);
        // A number takes a sign place, its digits and one space after: " 0 " and "-12 " make seven
        // cells, and the eighth compared below is still blank.
        writeInteger(0, stay);
        writeInteger(-12, newLine);
        writeInteger(5, stay);
    });
    EXPECT_EQ(row(s, 2).substr(0, 8), " 0 -12  ");
    EXPECT_EQ(row(s, 3).substr(0, 4), " 5  ");
}

}  // namespace
