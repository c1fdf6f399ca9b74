// drawPanel's arithmetic: where the frame, its blank inside and its shadow
// fall for the edge cases of height, width, line style and shadow, on a
// screen marked all over so that every untouched cell shows.
#include <gtest/gtest.h>

#include <vector>

#include "draw/panel.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "tests/support/player.h"
#include "tests/support/screen.h"

namespace {

using testkit::ExpectedScreen;

// One run of cells expected on the screen. Rows and columns count from 1, and the text is a
// std::string because the blank inside of a panel is code 0, which would end a C string.
struct Span {
    int row, column;
    std::string text;
    int foreground, background;
};

// One call of drawPanel with everything it must leave behind: the cells drawn, the colour in force
// and the cursor. A cell that no span covers must still hold the mark.
struct PanelCase {
    const char* name;
    // The height counts one row more than the frame fills: top 5 with height 6 puts the bottom
    // edge on row 5 + 6 - 2 = 9. The width is exact: left 10 with width 20 ends at column 29. A
    // shadow then takes column 30 on rows 6 to 9, and row 10 from column 11 to 30.
    int args
        [11];  // top, left, width, height, frameFore, frameBack, shadowFore, shadowBack, lineStyle, shadowOn, shadowShade
    // Laid over the marked screen in this order, so a later span would win where two overlap.
    std::vector<Span> drawn;
    // The frame's colour when shadowOn is 0, the shadow's when it is 1, since the shadow is drawn
    // last.
    int foregroundAfter, backgroundAfter;  // the colour left in force
    // One column past the last cell drawn. This is 81 when the shadow ends in column 80 of row 25:
    // the cursor stays on that row, and a wrap or scroll there would fail the case.
    int cursorRowAfter, cursorColumnAfter;
};

// Repeats a piece n times. An edge of width w needs w - 2 pieces between its corners, so width 73
// takes times(71, ...).
std::string times(int n, const char* piece) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}
// The inside of a panel is code 0 and not a space. The count constructor is needed because a
// literal "\0" converted to std::string would come out empty.
std::string zeros(int n) { return std::string(static_cast<std::size_t>(n), '\0'); }

// Single: ┌ ┐ └ ┘ ─ │   double: ╔ ╗ ╚ ╝ ═ ║
// clang-format off
const std::vector<PanelCase> cases = {
    {"StatusBarFrame: three rows, row 2 cleared, row 4 untouched",
     {1, 7, 73, 4, 1, 7, 0, 0, 2, 0, 0},
     {{1, 7, "\xC9" + times(71, "\xCD") + "\xBB", 1, 7},
      {2, 7, "\xBA" + zeros(71) + "\xBA", 1, 7},
      {3, 7, "\xC8" + times(71, "\xCD") + "\xBC", 1, 7}},
     1, 7, 3, 80},
    {"HeightThree: a top and a bottom edge only",
     {5, 10, 6, 3, 4, 7, 0, 0, 1, 0, 0},
     {{5, 10, "\xDA" + times(4, "\xC4") + "\xBF", 4, 7}, {6, 10, "\xC0" + times(4, "\xC4") + "\xD9", 4, 7}},
     4, 7, 6, 16},
    {"HeightTwo: the bottom edge over the top edge on one row",
     {5, 10, 6, 2, 4, 7, 0, 0, 1, 0, 0},
     {{5, 10, "\xC0" + times(4, "\xC4") + "\xD9", 4, 7}},
     4, 7, 5, 16},
    {"WidthTwo: corners and verticals, no inside",
     {5, 10, 2, 5, 14, 1, 0, 0, 2, 0, 0},
     {{5, 10, "\xC9\xBB", 14, 1}, {6, 10, "\xBA\xBA", 14, 1}, {7, 10, "\xBA\xBA", 14, 1}, {8, 10, "\xC8\xBC", 14, 1}},
     14, 1, 8, 12},
    {"LineStyleZeroIsSingle",
     {5, 10, 4, 4, 15, 0, 0, 0, 0, 0, 0},
     {{5, 10, "\xDA\xC4\xC4\xBF", 15, 0}, {6, 10, "\xB3" + zeros(2) + "\xB3", 15, 0}, {7, 10, "\xC0\xC4\xC4\xD9", 15, 0}},
     15, 0, 7, 14},
    {"LineStyleThreeIsSingle",
     {5, 10, 4, 4, 15, 0, 0, 0, 3, 0, 0},
     {{5, 10, "\xDA\xC4\xC4\xBF", 15, 0}, {6, 10, "\xB3" + zeros(2) + "\xB3", 15, 0}, {7, 10, "\xC0\xC4\xC4\xD9", 15, 0}},
     15, 0, 7, 14},
    {"FullBlockShadow: right of and below the frame, offset by one",
     {5, 10, 20, 6, 14, 1, 8, 0, 2, 1, 4},
     {{5, 10, "\xC9" + times(18, "\xCD") + "\xBB", 14, 1},
      {6, 10, "\xBA" + zeros(18) + "\xBA", 14, 1},
      {7, 10, "\xBA" + zeros(18) + "\xBA", 14, 1},
      {8, 10, "\xBA" + zeros(18) + "\xBA", 14, 1},
      {9, 10, "\xC8" + times(18, "\xCD") + "\xBC", 14, 1},
      {6, 30, "\xDB", 8, 0}, {7, 30, "\xDB", 8, 0}, {8, 30, "\xDB", 8, 0}, {9, 30, "\xDB", 8, 0},
      {10, 11, times(20, "\xDB"), 8, 0}},
     8, 0, 10, 31},
    {"DarkShadeShadow",
     {5, 10, 3, 3, 15, 0, 7, 0, 1, 1, 1},
     {{5, 10, "\xDA\xC4\xBF", 15, 0}, {6, 10, "\xC0\xC4\xD9", 15, 0}, {6, 13, "\xB2", 7, 0}, {7, 13, "\xB2", 7, 0},
      {7, 11, "\xB2\xB2\xB2", 7, 0}},
     7, 0, 7, 14},
    {"MediumShadeShadow",
     {5, 10, 3, 3, 15, 0, 7, 0, 1, 1, 2},
     {{5, 10, "\xDA\xC4\xBF", 15, 0}, {6, 10, "\xC0\xC4\xD9", 15, 0}, {6, 13, "\xB1", 7, 0}, {7, 13, "\xB1", 7, 0},
      {7, 11, "\xB1\xB1\xB1", 7, 0}},
     7, 0, 7, 14},
    {"LightShadeShadow",
     {5, 10, 3, 3, 15, 0, 7, 0, 1, 1, 3},
     {{5, 10, "\xDA\xC4\xBF", 15, 0}, {6, 10, "\xC0\xC4\xD9", 15, 0}, {6, 13, "\xB0", 7, 0}, {7, 13, "\xB0", 7, 0},
      {7, 11, "\xB0\xB0\xB0", 7, 0}},
     7, 0, 7, 14},
    {"ShadowOffIgnoresTheShadowColoursAndShade",
     {5, 10, 3, 3, 15, 0, 7, 1, 1, 0, 4},
     {{5, 10, "\xDA\xC4\xBF", 15, 0}, {6, 10, "\xC0\xC4\xD9", 15, 0}},
     15, 0, 6, 13},
    {"ShadowOnRow25AndColumn80ScrollsNothing",
     {20, 1, 79, 6, 15, 1, 8, 0, 1, 1, 4},
     {{20, 1, "\xDA" + times(77, "\xC4") + "\xBF", 15, 1},
      {21, 1, "\xB3" + zeros(77) + "\xB3", 15, 1},
      {22, 1, "\xB3" + zeros(77) + "\xB3", 15, 1},
      {23, 1, "\xB3" + zeros(77) + "\xB3", 15, 1},
      {24, 1, "\xC0" + times(77, "\xC4") + "\xD9", 15, 1},
      {21, 80, "\xDB", 8, 0}, {22, 80, "\xDB", 8, 0}, {23, 80, "\xDB", 8, 0}, {24, 80, "\xDB", 8, 0},
      {25, 2, times(79, "\xDB"), 8, 0}},
     8, 0, 25, 81},
};
// clang-format on

class Panel : public testing::TestWithParam<PanelCase> {};

// Marks the whole screen, draws one panel and compares all 25 rows, so a cell too many fails as
// surely as a cell too few.
TEST_P(Panel, DrawsExactlyItsCells) {
    const PanelCase& c = GetParam();
    headless::HeadlessFrontEnd fe;
    // No case expects -1, so a body that never reached its readings cannot pass.
    int foreground = -1, background = -1, row = -1, column = -1;
    testkit::runBody(fe, [&] {
        // A mark in every cell, so that a cell drawn by mistake shows.
        setColour(2, 0);
        // The dot in colour 2 on 0 appears in no case's frame or shadow, so leftover marks and
        // drawn cells cannot be confused.
        for (int r = 1; r <= 25; ++r) {
            moveCursor(r, 1);
            writeText(std::string(80, '.'), stay);
        }
        const int* a = c.args;
        drawPanel(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
        // Read straight after drawPanel and still inside the body, before anything else can change
        // the colour or move the cursor.
        const platform::Screen& s = platform::runtime().screen;
        foreground = s.foreground();
        background = s.background();
        row = s.cursorRow();
        column = s.cursorColumn();
    });
    ExpectedScreen expected;
    // The expected screen starts from the same marks as the real one, then receives the spans of
    // the case.
    for (int r = 1; r <= 25; ++r) expected.run(r, 1, 80, '.', 2, 0);
    for (const Span& span : c.drawn) expected.text(span.row, span.column, span.text, span.foreground, span.background);
    EXPECT_TRUE(testkit::sameScreen(expected, fe.screen(), testkit::Likeness::exact));
    EXPECT_EQ(foreground, c.foregroundAfter);
    EXPECT_EQ(background, c.backgroundAfter);
    EXPECT_EQ(row, c.cursorRowAfter);
    EXPECT_EQ(column, c.cursorColumnAfter);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so the explanation
// after the colon is cut off: "HeightTwo: the bottom edge ..." becomes HeightTwo. Without a colon,
// find returns npos and substr keeps the whole name. The part before the colon must be unique
// among the cases.
std::string nameOf(const testing::TestParamInfo<PanelCase>& info) {
    const std::string name = info.param.name;
    return name.substr(0, name.find(':'));
}

// Runs the test once for each entry of the table, so a new edge case needs only a new entry.
INSTANTIATE_TEST_SUITE_P(EdgeCases, Panel, testing::ValuesIn(cases), nameOf);

}  // namespace
