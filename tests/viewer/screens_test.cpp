// The viewer's screens cell by cell, with colours, against fixtures written
// from the layout tables: the outer frame and title boxes with their shadows,
// the page background's shaded border, the menu, page I and the exit screen
// with THE END in block letters.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pages/pages.h"
#include "pages/pagetexts.h"
#include "support.h"
#include "viewer/backgrounds.h"
#include "viewer/viewer.h"

namespace viewertest {
namespace {

// Colour numbers of the PC text mode. Bright white serves only as a foreground here.
constexpr int black = 0, red = 4, white = 7, brightWhite = 15;

TEST(ViewerScreens, OuterFrameIsARedDoubleFrameOnWhite) {
    EXPECT_TRUE(sameScreen(outerFrameScreen(), drawnBy(drawOuterFrame), Likeness::asSeen));
}

TEST(ViewerScreens, TitleBoxesAreRedWithBlackShadowsOnTheWhiteScreen) {
    // The plus turns the lambda into the plain function pointer drawnBy takes, so the lambda
    // cannot capture anything.
    const Screen screen = drawnBy(+[] {
        drawOuterFrame();
        drawTitleBoxes();
    });
    EXPECT_TRUE(sameScreen(titleBackgroundScreen(), screen, Likeness::asSeen));
    // The shadows: full blocks, black on white, at column 72 and on rows 10 and 21.
    for (const auto& [row, column] : std::vector<std::pair<int, int>>{
             {4, 72}, {9, 72}, {10, 11}, {10, 72}, {13, 72}, {20, 72}, {21, 11}, {21, 72}}) {
        // The points are the ends of the shadows. The upper box covers rows 3 to 9 and columns 10
        // to 71, so its shadow runs down column 72 from row 4 and along row 10 from column 11. The
        // lower box, on rows 12 to 20, follows the same rule.
        const Cell& cell = screen.cell(row, column);
        EXPECT_EQ(cell.character, 0xDB) << row << "," << column;
        EXPECT_EQ(cell.foreground, black) << row << "," << column;
        EXPECT_EQ(cell.background, white) << row << "," << column;
    }
    // The boxes' insides are red; right of the shadow the screen is white.
    EXPECT_TRUE(blankOn(screen.cell(6, 40), red));
    EXPECT_TRUE(blankOn(screen.cell(16, 40), red));
    // Rows 3 and 12 are the boxes' top rows. The shadow starts one row lower, so column 72 must
    // still be white beside them.
    EXPECT_TRUE(blankOn(screen.cell(3, 72), white));
    EXPECT_TRUE(blankOn(screen.cell(12, 72), white));
}

TEST(ViewerScreens, TitleScreenCarriesItsTextsAndPrompt) {
    // The title waits for a key and would not return by itself, so the run is stopped as soon as
    // its prompt stands on row 22.
    const Screen screen = drawnUntil(runViewer, 22, 20, std::string(titlePromptText));
    ExpectedScreen expected = titleBackgroundScreen();
    expected.text(5, 22, "         T H E    V A R M I X         ", brightWhite, red);
    expected.text(7, 22, "       ELECTRONIC DOCUMENTATION", black, red);
    // The maker's notice: its first line bright, three more in black.
    expected.text(14, 22, titleNotice[0], brightWhite, red);
    // The three black lines stand on rows 16 to 18, which leaves row 15 empty below the bright
    // line on row 14.
    for (int i = 1; i < 4; ++i) expected.text(15 + i, 22, titleNotice[static_cast<std::size_t>(i)], black, red);
    expected.text(22, 20, titlePromptText, black, white);
    EXPECT_TRUE(sameScreen(expected, screen, Likeness::asSeen));
}

TEST(ViewerScreens, PageBackgroundDarkensFromTheOutsideIn) {
    const Screen screen = drawnBy(drawPageBackground);
    EXPECT_TRUE(sameScreen(pageBackgroundScreen(), screen, Likeness::asSeen));
    // The border is six columns deep on each side, two for each shade. On the left that is columns
    // 2 to 7, so column 8 is the first blank one inside; on the right it is 74 to 79, so 73 is the
    // last.
    EXPECT_TRUE(blankOn(screen.cell(12, 8), black));
    EXPECT_TRUE(blankOn(screen.cell(12, 73), black));
    EXPECT_EQ(screen.cell(12, 7).character, 0xB2);
    EXPECT_EQ(screen.cell(2, 2).character, 0xB0);
    // The border covers rows 2 to 23 and columns 2 to 79. That leaves one blank row above it but
    // two below, and one blank column at each side.
    for (int column = 1; column <= 80; ++column) {
        EXPECT_TRUE(blankOn(screen.cell(1, column), black)) << "row 1, column " << column;
        EXPECT_TRUE(blankOn(screen.cell(24, column), black)) << "row 24, column " << column;
        EXPECT_TRUE(blankOn(screen.cell(25, column), black)) << "row 25, column " << column;
    }
    for (int row = 1; row <= 25; ++row) {
        EXPECT_TRUE(blankOn(screen.cell(row, 1), black)) << "column 1, row " << row;
        EXPECT_TRUE(blankOn(screen.cell(row, 80), black)) << "column 80, row " << row;
    }
}

// The selection menu's entry lines, as the menu table gives them.
const std::vector<std::string_view> menuLines = {
    "A - Read All Documentation      J - How To Score Bonus Points ",
    "B - $10,000 CASH GIVE-A-WAY     K - How To Use Time Outs      ",
    "C - Object Of The Game          L - The Game Playing Surface  ",
    "D - The Game Options            M - End Of Game Options       ",
    "E - Set The Game Time           N - The Varmix Needs A Mouse  ",
    "F - Set The Game Speed          O - A Message From The Author ",
    "G - Top Ten Scores Recorded     P - License Agreement          ",
    "H - Toggle Sound ON And OFF     Q - How To Register           ",
    "I - How To Score Game Points    R - Kelvorn's Disclaimer     ",
};

TEST(ViewerScreens, MenuHasRedLettersAndTheWayOut) {
    const Screen screen = drawnBy(+[] {
        drawPageBackground();
        showMenu();
    });
    ExpectedScreen expected = pageBackgroundScreen();
    expected.text(6, 10, menuTitleLine, brightWhite, black);
    expected.text(8, 10, "                 S E L E C T I O N    M E N U                 ", red, black);
    // Each line is first laid down in white and its two letters are then written over it in red,
    // so the order matters. The second letter is at index 32 of the line, which is column 10 + 32
    // = 42.
    for (std::size_t i = 0; i < menuLines.size(); ++i) {
        const int row = 10 + static_cast<int>(i);
        expected.text(row, 10, menuLines[i], white, black);
        expected.text(row, 10, menuLines[i].substr(0, 1), red, black);
        expected.text(row, 42, menuLines[i].substr(32, 1), red, black);
    }
    // The whole row goes down in red, then the three white marks over it. The text begins with 22
    // spaces, so X falls on column 32 and the equals sign on 34; the brackets are not in the red
    // text at all.
    expected.text(20, 10, "                      X = RETURN TO DOS                   ", red, black);
    expected.text(20, 34, "=", white, black);
    expected.text(20, 31, "(", white, black);
    expected.text(20, 49, ")", white, black);
    EXPECT_TRUE(sameScreen(expected, screen, Likeness::asSeen));

    // Read another way: the red letters are A to I at column 10 and J to R at column 42.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(screen.cell(10 + i, 10).character, 'A' + i);
        EXPECT_EQ(screen.cell(10 + i, 10).foreground, red);
        EXPECT_EQ(screen.cell(10 + i, 42).character, 'J' + i);
        EXPECT_EQ(screen.cell(10 + i, 42).foreground, red);
        // Column 14 holds the first letter of the entry's wording, after the letter, the dash and
        // two spaces, and shows that red stops at the entry letter.
        EXPECT_EQ(screen.cell(10 + i, 14).foreground, white);
    }
    // Index 30 is column 31, and 19 characters reach to the closing bracket at column 49.
    EXPECT_EQ(screen.rowText(20).substr(30, 19), "(X = RETURN TO DOS)");
    for (int column = 31; column <= 49; ++column) {
        const bool whiteMark = column == 31 || column == 34 || column == 49;
        // Blanks are skipped, because the foreground of a blank cell cannot be seen.
        if (screen.cell(20, column).character != ' ') {
            EXPECT_EQ(screen.cell(20, column).foreground, whiteMark ? white : red) << "column " << column;
        }
    }
}

TEST(ViewerScreens, PageIHasASingleRedLineAmongTheWhite) {
    const Screen screen = drawnBy(+[] {
        drawPageBackground();
        showPage('I');
    });
    ExpectedScreen expected = pageBackgroundScreen();
    expected.text(6, 10, "    I N F O R M A T I O N    F O R    T H E    V A R M I X    ", brightWhite, black);
    expected.text(8, 10, "                   HOW TO SCORE GAME POINTS                   ", red, black);
    const InfoPage& page = *infoPage('I');
    // The body is taken from infoPage, so this checks its place and colour. Only the line on row
    // 12 is spelled out, written last so that it replaces the white copy of the third body line.
    for (std::size_t i = 0; i < page.body.size(); ++i)
        expected.text(10 + static_cast<int>(i), 10, page.body[i], white, black);
    expected.text(12, 10, " * * STAR Zone IS ON THE LEFT - WALL Zone IS ON THE RIGHT * * ", red, black);
    expected.text(20, 10, standardPromptText, white, black);
    EXPECT_TRUE(sameScreen(expected, screen, Likeness::asSeen));

    std::vector<int> redRows;
    for (int row = 10; row <= 18; ++row) {
        bool anyRed = false, anyWhite = false;
        for (int column = 10; column <= 71; ++column) {
            const Cell& cell = screen.cell(row, column);
            // Both a space and character 0 count as blank, so that their colours do not make a row
            // look mixed.
            if (cell.character == ' ' || cell.character == 0) continue;
            anyRed = anyRed || cell.foreground == red;
            anyWhite = anyWhite || cell.foreground == white;
        }
        EXPECT_FALSE(anyRed && anyWhite) << "row " << row << " mixes colours";
        if (anyRed) redRows.push_back(row);
    }
    // Exactly one red row is wanted: a second one, or none, fails here even if the fixture above
    // had the same mistake.
    EXPECT_EQ(redRows, std::vector<int>{12});
}

// The columns of THE END that hold the dark shade, row by row from row 9.
const std::vector<std::vector<std::pair<int, int>>> theEndColumns = {
    {{12, 18}, {21, 21}, {27, 27}, {30, 36}, {46, 52}, {55, 55}, {61, 61}, {64, 68}},
    {{15, 15}, {21, 21}, {27, 27}, {30, 30}, {46, 46}, {55, 56}, {61, 61}, {64, 64}, {69, 69}},
    {{15, 15}, {21, 21}, {27, 27}, {30, 30}, {46, 46}, {55, 55}, {57, 57}, {61, 61}, {64, 64}, {70, 70}},
    {{15, 15}, {21, 27}, {30, 35}, {46, 51}, {55, 55}, {58, 58}, {61, 61}, {64, 64}, {70, 70}},
    {{15, 15}, {21, 21}, {27, 27}, {30, 30}, {46, 46}, {55, 55}, {59, 59}, {61, 61}, {64, 64}, {70, 70}},
    {{15, 15}, {21, 21}, {27, 27}, {30, 30}, {46, 46}, {55, 55}, {60, 61}, {64, 64}, {69, 69}},
    {{15, 15}, {21, 21}, {27, 27}, {30, 36}, {46, 52}, {55, 55}, {61, 61}, {64, 68}},
};

// The box covers rows 4 to 20 and columns 5 to 76. Its shadow runs down column 77 from row 5 and
// along row 21 from column 7 for 71 cells, so it ends in the same corner. Here the lower shadow
// starts two columns in from the box's left edge, not one as on the title.
ExpectedScreen exitScreen() {
    ExpectedScreen expected = outerFrameScreen();
    expected.frame(4, 5, 72, 17, brightWhite, red, ExpectedScreen::doubleLine);
    for (int row = 5; row <= 20; ++row) expected.text(row, 77, "\xDB", black, white);
    expected.run(21, 7, 71, fullBlock, black, white);
    expected.text(6, 23, "       THE VARMIX - VERSION 1.0       ", brightWhite, red);
    // Each pair gives the first and last column, both included: {12, 18} is a run of 18 - 12 + 1 =
    // 7 cells, the top bar of the T. The seven lists fill rows 9 to 15.
    for (std::size_t i = 0; i < theEndColumns.size(); ++i)
        for (const auto& [from, to] : theEndColumns[i])
            expected.run(9 + static_cast<int>(i), from, to - from + 1, darkShade, white, red);
    expected.text(18, 34, exitNotice, brightWhite, red);
    expected.text(22, 28, exitPromptText, black, white);
    return expected;
}

TEST(ViewerScreens, ExitScreenShowsTheEndInBlockLetters) {
    const Screen screen = drawnUntil(
        +[] { exitViewer(); }, 22, 28, std::string(exitPromptText));
    EXPECT_TRUE(sameScreen(exitScreen(), screen, Likeness::asSeen));
}

// Comes to the exit screen over the introduction and the menu, so that anything the menu's black
// page left behind would show as a difference.
TEST(ViewerScreens, ExitScreenReachedFromTheMenuIsTheSame) {
    headless::HeadlessFrontEnd frontEnd;
    // The first key waits for the title's prompt; SPACE then opens the menu half a second later,
    // and X leaves from there.
    frontEnd.add(headless::Trigger::whenText(22, 20, std::string(titlePromptText)), headless::typed("c"));
    frontEnd.add(headless::Trigger::afterDelay(headless::seconds(0.5)), {headless::keyOf("SPACE")});
    frontEnd.add(headless::Trigger::afterDelay(headless::seconds(0.5)), headless::typed("x"));
    frontEnd.stopWhen(headless::Trigger::whenText(22, 28, std::string(exitPromptText)));
    const headless::RunResult result = headless::run(frontEnd, runViewer);
    // If the prompt never came, the run ended for another reason and the screen is not the one to
    // compare.
    ASSERT_EQ(result.stopReason, "stopped by the script");
    EXPECT_TRUE(sameScreen(exitScreen(), frontEnd.screen(), Likeness::asSeen));
}

}  // namespace
}  // namespace viewertest
