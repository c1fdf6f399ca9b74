// Every page drawn over the page background: its lines stay in the text area,
// columns 10 to 71 (72 for the menu's row 16), on the rows the layout gives;
// everything else, rows 1 and 25 and column 80 included, is as the
// background left it, so nothing wrapped or scrolled.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pages/pages.h"
#include "pages/pagetexts.h"
#include "support.h"
#include "viewer/backgrounds.h"

namespace {

using viewertest::Likeness;
using viewertest::sameCell;
using viewertest::pageBackgroundScreen;
using viewertest::Screen;

// Name, drawing function and writable rows of one page in the sweep. A null draw means
// drawShownPage draws the page, and the loop then takes its letter from the first character of
// name. The name also picks out the menu, whose row 16 is one column wider, so the text "menu" has
// to match in both places.
struct PageCase {
    std::string name;
    void (*draw)();
    std::set<int> rows;  // the rows the page writes
};

// drawShownPage takes no arguments, so the letter reaches it through this variable, which has to
// be set before drawnBy runs.
char shownLetter = 'B';

// Rows 7 and 19 stay as the background left them; the menu leaves row 9 too.
const std::set<int> pageRows = {6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20};
const std::set<int> menuRows = {6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20};

// The unary plus turns each captureless lambda into a plain function pointer, the type of draw.
// Page R comes twice: as "R alone" with its prompt restored, and as the letter R with the prompt
// it draws itself.
std::vector<PageCase> pageCases() {
    // clang-format off
    std::vector<PageCase> cases = {
        {"intro", +[] { drawPageBackground(); showIntroPage(); }, pageRows},
        {"menu", +[] { drawPageBackground(); showMenu(); }, menuRows},
        {"R alone", +[] { drawPageBackground(); showPage('R'); restorePrompt(); }, pageRows},
    };
    // clang-format on
    for (char letter = 'B'; letter <= 'R'; ++letter) cases.push_back({std::string(1, letter), nullptr, pageRows});
    return cases;
}

void drawShownPage() {
    drawPageBackground();
    showPage(shownLetter);
}

TEST(PageLayout, EveryPageStaysInItsTextArea) {
    const viewertest::ExpectedScreen background = pageBackgroundScreen();
    for (const PageCase& page : pageCases()) {
        if (page.draw == nullptr) shownLetter = page.name[0];
        const Screen screen = viewertest::drawnBy(page.draw ? page.draw : drawShownPage);
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                const int lastColumn = page.name == "menu" && row == 16 ? 72 : 71;
                const bool inText = page.rows.contains(row) && column >= 10 && column <= lastColumn;
                // Cells inside the text area are passed over, whatever they hold; the tests below
                // check the texts themselves.
                if (inText) continue;
                EXPECT_TRUE(sameCell(background.cell(row, column), screen.cell(row, column), Likeness::asSeen))
                    << "page " << page.name << " touched row " << row << ", column " << column;
            }
    }
}

// Every information page: title on row 6, heading on row 8, prompt on row 20.
TEST(PageLayout, InformationPagesFollowTheTemplate) {
    // Stops at Q because infoPage gives null for R, and the heading below is read through that
    // pointer.
    for (char letter = 'B'; letter <= 'Q'; ++letter) {
        shownLetter = letter;
        const Screen screen = viewertest::drawnBy(drawShownPage);
        // Columns count from 1 and string positions from 0, so position 9 with length 62 is
        // columns 10 to 71.
        EXPECT_EQ(screen.rowText(6).substr(9, 62), "    I N F O R M A T I O N    F O R    T H E    V A R M I X    ")
            << letter;
        EXPECT_EQ(screen.rowText(8).substr(9, 62), infoPage(letter)->heading) << letter;
        EXPECT_EQ(screen.rowText(20).substr(9, 62), viewertest::standardPromptText) << letter;
        // Four leading spaces from column 10 put the title's first letter in column 14.
        EXPECT_EQ(screen.cell(6, 14).foreground, 15) << letter;
        for (int column = 10; column <= 71; ++column)
            if (screen.cell(8, column).character != ' ') {
                // Blanks are left out, as a space shows no foreground colour.
                EXPECT_EQ(screen.cell(8, column).foreground, 4) << letter;
            }
    }
}

TEST(PageLayout, PageRHasTheDisclaimerOnEveryOtherRow) {
    shownLetter = 'R';
    const Screen screen = viewertest::drawnBy(drawShownPage);
    // This title is 59 wide, columns 10 to 68, and its ten leading spaces put the K in column 20.
    EXPECT_EQ(screen.rowText(6).substr(9, 59), "          K E L V O R N' S    D I S C L A I M E R          ");
    EXPECT_EQ(screen.cell(6, 20).foreground, 15);
    for (std::size_t i = 0; i < disclaimerLines.size(); ++i)
        EXPECT_EQ(screen.rowText(8 + 2 * static_cast<int>(i)).substr(9, 62), disclaimerLines[i]);
    EXPECT_EQ(screen.rowText(20).substr(9, 62), viewertest::anyKeyPromptText);
}

TEST(PageLayout, RestorePromptPutsTheStandardPromptOverPageR) {
    const Screen screen = viewertest::drawnBy(+[] {
        drawPageBackground();
        showPage('R');
        restorePrompt();
    });
    // Page R leaves its any-key prompt on this row, so a match over all 62 columns shows that
    // nothing of it remains.
    EXPECT_EQ(screen.rowText(20).substr(9, 62), viewertest::standardPromptText);
    for (int column = 10; column <= 71; ++column)
        if (screen.cell(20, column).character != ' ') {
            EXPECT_EQ(screen.cell(20, column).foreground, 7);
        }
}

TEST(PageLayout, IntroductionHasNoHeadingAndElevenLines) {
    const Screen screen = viewertest::drawnBy(+[] {
        drawPageBackground();
        showIntroPage();
    });
    EXPECT_EQ(screen.rowText(6).substr(9, 62), "    T H E   V A R M I X   I S   T O P   S H A R E W A R E     ");
    for (std::size_t i = 0; i < introLines.size(); ++i)
        EXPECT_EQ(screen.rowText(8 + static_cast<int>(i)).substr(9, 62), introLines[i]) << "row " << 8 + i;
    EXPECT_EQ(screen.rowText(20).substr(9, 62), viewertest::standardPromptText);
}

}  // namespace
