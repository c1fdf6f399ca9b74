// Zapping: the hit table of every cell, the points, the zap itself on the
// board, the sweep and the score in the status line.
#include <gtest/gtest.h>

#include <vector>

#include "draw/playfield.h"
#include "game/zap.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "state/gamestate.h"
#include "tests/draw/playfield_fixture.h"
#include "tests/game/points_table.h"
#include "tests/support/player.h"
#include "tests/support/screen.h"

namespace {

// Text column c starts at x = 8 * (c - 1), and the three columns of a cell start at column 4 *
// cell + 4. Cell 2 therefore has columns 12 to 14, which gives x 88, 96 and 104.
struct ZapZone {
    int cell;
    int x[3];
};

// The cells of a lane that can be zapped and the x values of their columns.
const std::vector<ZapZone> zapZones = {
    {2, {88, 96, 104}},    {3, {120, 128, 136}},  {4, {152, 160, 168}},  {5, {184, 192, 200}},  {6, {216, 224, 232}},
    {7, {248, 256, 264}},  {8, {280, 288, 296}},  {9, {312, 320, 328}},  {10, {344, 352, 360}}, {11, {376, 384, 392}},
    {12, {408, 416, 424}}, {13, {440, 448, 456}}, {14, {472, 480, 488}}, {15, {504, 512, 520}}, {16, {536, 544, 552}},
    {17, {568, 576, 584}}, {18, {600, 608, 616}},
};
// The y values of the ten lanes, on the odd rows 5 to 23, by y = 8 * (row - 1): row 5 gives 32 and
// row 23 gives 176.
const int laneYs[] = {32, 48, 64, 80, 96, 112, 128, 144, 160, 176};

TEST(ZapCell, EveryXOfEveryZapZoneOnEveryLane) {
    for (const ZapZone& zone : zapZones)
        for (int x : zone.x)
            for (int y : laneYs) EXPECT_EQ(zapCell(x, y), zone.cell) << "x " << x << " y " << y;
}

TEST(ZapCell, TheBlueGridColumnsNeverCount) {
    // Columns 7, 11 and so on to 79 stand between the three-column cells: 11 and 15 enclose cell
    // 2, 75 and 79 enclose cell 18.
    for (int column = 7; column <= 79; column += 4)
        for (int y : laneYs) EXPECT_EQ(zapCell(8 * (column - 1), y), 0) << "column " << column;
}

// By the column rule the Star Zone is cell 1, columns 8 to 10, yet zapCell must give 0 for it and
// not 1.
TEST(ZapCell, TheStarZoneAndTheEdgesNeverCount) {
    const int xs[] = {56, 64, 72, 0, 8, 16, 24, 32, 40, 624, 632};  // columns 8-10, 1-6, 79, 80
    for (int x : xs)
        for (int y : laneYs) EXPECT_EQ(zapCell(x, y), 0) << "x " << x;
}

TEST(ZapCell, OnlyTheLaneRowsCount) {
    for (int row = 1; row <= 25; ++row) {
        // Both end cells are tried on every row, x 96 in cell 2 and x 608 in cell 18. Row 6 (y 40)
        // lies between two lanes and gives 0.
        const bool lane = row >= 5 && row <= 23 && row % 2 == 1;
        EXPECT_EQ(zapCell(96, 8 * (row - 1)), lane ? 2 : 0) << "row " << row;
        EXPECT_EQ(zapCell(608, 8 * (row - 1)), lane ? 18 : 0) << "row " << row;
    }
}

// Only exact multiples of 8 count, so one pixel off in x or y is enough to miss. -8 is such a
// multiple, but lies left of the screen and must give 0 too.
TEST(ZapCell, PositionsBetweenTheTextCellsNeverCount) {
    EXPECT_EQ(zapCell(97, 32), 0);
    EXPECT_EQ(zapCell(96, 33), 0);
    EXPECT_EQ(zapCell(-8, 32), 0);
}

TEST(CellPoints, ByCell) {
    for (const ZapZone& zone : zapZones)
        EXPECT_EQ(cellPoints(zone.cell), zapPointsOfCell[zone.cell]) << "cell " << zone.cell;
    // The Star Zone and cell 19, one past the wall, are not in zapZones. The table ends at index
    // 18, so cell 19 is checked against a plain 0.
    EXPECT_EQ(cellPoints(1), 0) << "the Star Zone earns nothing";
    EXPECT_EQ(cellPoints(19), 0);
}

// VARMIX drawn by hand in `cell` of lane row 23, in light red, as a run shows him.
void drawVarmixIn(int cell) {
    setColour(12, 0);
    moveCursor(23, 8);
    writeText(" * ", stay);
    // The blocks go on after the lane's " * ". In cell 1 they start at column 8 as well and cover
    // it, so playfieldWithVarmixIn has to write the two in the same order.
    moveCursor(23, 4 * cell + 4);
    writeText("\xDB\xDB\xDB", stay);
}

// How things stand after one press: the step and points as checkZap left them, the tones it
// sounded and the whole screen.
struct ZapResult {
    std::int16_t step;
    std::int16_t zapPoints;
    std::vector<headless::ToneRecord> tones;
    platform::Screen screen;
};

// Presses at (x, y) with `step` one past the cell where VARMIX stands.
ZapResult pressAt(int x, int y, int varmixCell, int step, int soundOff) {
    headless::HeadlessFrontEnd fe;
    ZapResult result{};
    testkit::runBody(fe, [&] {
        drawPlayfield();
        drawVarmixIn(varmixCell);
        // checkZap changes the step and the points through these two variables. The points start
        // at 0, so a press that misses reports 0.
        std::int16_t s = static_cast<std::int16_t>(step), points = 0;
        // 23 is the row of the lane he runs on; the press itself may be on another lane.
        checkZap(x, y, s, points, 23, soundOff);
        result.step = s;
        result.zapPoints = points;
    });
    result.tones = fe.tones();
    result.screen = fe.screen();
    return result;
}

// The starting playfield with VARMIX in `cell` of lane row 23.
testkit::ExpectedScreen playfieldWithVarmixIn(int cell) {
    testkit::ExpectedScreen s = playfieldfixture::startingPlayfield();
    s.text(23, 8, " * ", 12, 0);
    s.text(23, 4 * cell + 4, "\xDB\xDB\xDB", 12, 0);
    return s;
}

TEST(CheckZap, APressInHisCellOnAnyLaneZapsHimForTheCellsPoints) {
    for (const ZapZone& zone : zapZones) {
        // Pressed on lane 1 (row 5) while he runs on lane 10 (row 23).
        const ZapResult r = pressAt(zone.x[1], 32, zone.cell, zone.cell + 1, -1);
        // A zap counts when the pressed cell is one less than the step, so cell 2 needs step 3. It
        // then sets the step back to 1.
        EXPECT_EQ(r.step, 1) << "cell " << zone.cell;
        EXPECT_EQ(r.zapPoints, zapPointsOfCell[zone.cell]) << "cell " << zone.cell;
        EXPECT_TRUE(testkit::sameScreen(playfieldfixture::startingPlayfield(), r.screen, testkit::Likeness::exact))
            << "he vanishes and every lane is idle after a zap in cell " << zone.cell;
        EXPECT_TRUE(r.tones.empty()) << "sounds off";
    }
}

TEST(CheckZap, TheWrongStepOrPlaceLeavesEverythingAsItWas) {
    struct Miss {
        const char* what;
        int x, y, varmixCell, step;
    };
    // The pressed cell must equal step - 1. In the first case x 96 is cell 2 while step 4 wants
    // cell 3; in the second x 128 is cell 3 while step 3 wants cell 2. The Star Zone at step 2
    // would fit that sum, but zapCell gives 0 there.
    const Miss misses[] = {
        {"one cell behind him", 96, 32, 3, 4},
        {"one cell ahead of him", 128, 32, 2, 3},
        {"the step he was drawn at", 96, 32, 2, 2},
        {"the Star Zone at step 2", 64, 176, 1, 2},
        {"the grid column left of his cell", 80, 176, 3, 4},
        {"the grid column right of his cell", 112, 176, 2, 3},
        {"the grid row above his lane", 96, 168, 2, 3},
        {"the status line", 96, 8, 2, 3},
    };
    for (const Miss& m : misses) {
        // Sounds are on here, so the empty list of tones checked below shows that a miss is silent
        // and not merely muted.
        const ZapResult r = pressAt(m.x, m.y, m.varmixCell, m.step, 0);
        EXPECT_EQ(r.step, m.step) << m.what;
        EXPECT_EQ(r.zapPoints, 0) << m.what;
        EXPECT_TRUE(r.tones.empty()) << m.what << ": no sound";
        EXPECT_TRUE(testkit::sameScreen(playfieldWithVarmixIn(m.varmixCell), r.screen, testkit::Likeness::exact))
            << m.what;
    }
}

// Step 19 goes with cell 18, the last that can be zapped, and x 600 is the first of its three
// columns. The 50 is written out, so a wrong last entry in the points table cannot hide here.
TEST(CheckZap, TheWallZoneScores50) {
    const ZapResult r = pressAt(600, 176, 18, 19, -1);
    EXPECT_EQ(r.step, 1);
    EXPECT_EQ(r.zapPoints, 50);
}

TEST(CheckZap, SoundsTheRisingSweepWhenSoundsAreOn) {
    const ZapResult r = pressAt(96, 176, 2, 3, 0);
    // From 550 to 1950 Hz in steps of 70 makes 20 steps and so 21 tones. The assertion stops the
    // test early, because front() and back() below need a list that is not empty.
    ASSERT_EQ(r.tones.size(), 21u);
    for (std::size_t i = 0; i < r.tones.size(); ++i) {
        const double frequency = 550 + 70 * static_cast<double>(i);
        EXPECT_EQ(r.tones[i].frequencyHz, frequency);
        // Each tone lasts 300 / frequency ticks, so the sweep quickens as it rises: about 0.55
        // ticks at 550 Hz and 0.15 at 1950 Hz.
        EXPECT_EQ(r.tones[i].length, platform::ticksToMicros(300 / frequency)) << frequency << " Hz";
        if (i > 0) {
            EXPECT_EQ(r.tones[i].start, r.tones[i - 1].start + r.tones[i - 1].length) << "back to back";
        }
    }
    EXPECT_EQ(r.tones.front().frequencyHz, 550);
    EXPECT_EQ(r.tones.back().frequencyHz, 1950);
}

TEST(AddZapPoints, AddsThePointsAndShowsTheScoreInRedOnWhite) {
    struct Case {
        std::int32_t score;
        std::int16_t points;
        const char* shown;  // row 2, columns 68 on
    };
    // The score stands right-aligned in nine columns with commas: 1234 + 2500 shows as "3,734"
    // after four blanks. 9,999,999 just fills them; 10,000,000 needs ten, so it is shown whole
    // behind a "%" sign.
    const Case cases[] = {
        {0, 0, "        0"},
        {1234, 2500, "    3,734"},
        {9'999'949, 50, "9,999,999"},
        {9'999'950, 50, "%10,000,000"},
    };
    for (const Case& c : cases) {
        headless::HeadlessFrontEnd fe;
        std::int32_t score = 0;
        testkit::runBody(fe, [&] {
            drawPlayfield();
            game.score = c.score;
            game.zapPoints = c.points;
            addZapPoints();
            score = game.score;
        });
        EXPECT_EQ(score, c.score + c.points);
        const std::string shown = c.shown;
        // As many columns are read as the case expects, so the eleven characters of the overlong
        // score are compared to the last digit.
        EXPECT_EQ(fe.textAt(2, 68, static_cast<int>(shown.size())), shown);
        EXPECT_EQ(fe.screen().cell(2, 68).foreground, 4);
        EXPECT_EQ(fe.screen().cell(2, 68).background, 7);
    }
}

}  // namespace
