// VARMIX's runs: lanes and colours that never repeat from one run to the
// next, his cells step by step, and the wall crossing.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "draw/playfield.h"
#include "game/adversary.h"
#include "platform/console.h"
#include "state/gamestate.h"
#include "tests/draw/playfield_fixture.h"
#include "tests/support/player.h"
#include "tests/support/screen.h"

namespace {

// The first two fields are the numbers drawn for a run, the other two the screen row and colour
// derived from them, so the tests can check both the draw and its use.
struct RunDraw {
    int lane, colour, laneRow, adversaryColour;
};

// Starts `count` runs one after another, as zaps would, and notes each.
std::vector<RunDraw> startRuns(int count, std::int16_t lastLane, std::int16_t lastColour) {
    std::vector<RunDraw> runs;
    headless::HeadlessFrontEnd fe;
    testkit::runBody(fe, [&] {
        game = GameState{};
        game.soundOff = -1;
        // The two last draws must be set after the reset, which would wipe them. They stand for
        // the final run of an earlier game, and the first run here must avoid them too.
        game.lastLaneDraw = lastLane;
        game.lastColourDraw = lastColour;
        drawPlayfield();
        for (int i = 0; i < count; ++i) {
            // Putting the step back to 1 makes the next call draw a new lane and colour, so a run
            // begins without the one before being played to the wall.
            game.step = 1;
            stepAdversary();
            runs.push_back({game.laneDraw, game.colourDraw, game.laneRow, game.adversaryColour});
        }
    });
    return runs;
}

TEST(StepAdversary, TwoRunsInARowNeverShareALaneOrAColour) {
    const std::vector<RunDraw> runs = startRuns(7000, 4, 3);
    ASSERT_EQ(runs.size(), 7000u);
    EXPECT_NE(runs[0].lane, 4) << "the run before came from the game before";
    EXPECT_NE(runs[0].colour, 3);
    std::map<int, int> lanes, colours;
    bool cameBack = false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const RunDraw& r = runs[i];
        ASSERT_GE(r.lane, 1);
        ASSERT_LE(r.lane, 10);
        ASSERT_GE(r.colour, 1);
        ASSERT_LE(r.colour, 7);
        // Lanes lie two rows apart: lane 1 is row 5 and lane 10 is row 23.
        EXPECT_EQ(r.laneRow, 2 * r.lane + 3);
        // Draws 1 to 7 become colours 9 to 15, the bright half of the sixteen text colours.
        EXPECT_EQ(r.adversaryColour, r.colour + 8);
        if (i > 0) {
            ASSERT_NE(r.lane, runs[i - 1].lane) << "run " << i;
            ASSERT_NE(r.colour, runs[i - 1].colour) << "run " << i;
        }
        // This guards against a draw that avoids more than the last run: lanes 3, 7, 3 are
        // allowed, and 7000 runs must show such a return at least once.
        if (i > 1 && r.lane == runs[i - 2].lane) cameBack = true;
        ++lanes[r.lane];
        ++colours[r.colour];
    }
    EXPECT_TRUE(cameBack) << "a lane may come back after one other run";
    // Evenly spread: 700 a lane and 1000 a colour on average.
    for (int lane = 1; lane <= 10; ++lane) {
        // Independent draws would stray from 700 by about 25 as a standard deviation, so a margin
        // of 150 passes chance variation but catches a lane that is favoured or neglected.
        EXPECT_GT(lanes[lane], 550) << "lane " << lane;
        EXPECT_LT(lanes[lane], 850) << "lane " << lane;
    }
    for (int colour = 1; colour <= 7; ++colour) {
        EXPECT_GT(colours[colour], 850) << "colour " << colour;
        EXPECT_LT(colours[colour], 1150) << "colour " << colour;
    }
}

// Three full blocks of code page 437, so VARMIX fills three columns of his lane.
const std::string blocks = "\xDB\xDB\xDB";

// One whole run, stepped as the game loop does, the screen checked after
// every step against the playfield with VARMIX in cell s.
TEST(StepAdversary, RunsFromTheStarZoneToTheWallOneCellAStep) {
    std::vector<platform::Screen> screens;
    std::vector<int> rows, colours, clicks;
    headless::HeadlessFrontEnd fe;
    testkit::runBody(fe, [&] {
        game = GameState{};
        drawPlayfield();
        game.step = 1;
        // Step s puts him at column 4 * s + 4: step 1 is column 8, step 18 is column 76, and his
        // blocks then end at column 78.
        for (int s = 1; s <= 18; ++s) {
            const std::size_t tonesBefore = fe.tones().size();
            stepAdversary();
            ++game.step;
            speedDelay(1);  // lets the front-end see the screen
            screens.push_back(fe.screen());
            rows.push_back(game.laneRow);
            colours.push_back(game.adversaryColour);
            clicks.push_back(static_cast<int>(fe.tones().size() - tonesBefore));
        }
    });
    ASSERT_EQ(screens.size(), 18u);
    for (int s = 1; s <= 18; ++s) {
        const int row = rows[s - 1], colour = colours[s - 1];
        EXPECT_EQ(row, rows[0]) << "one lane for the whole run";
        EXPECT_EQ(colour, colours[0]) << "one colour for the whole run";
        // The expected screen is built afresh for each step, so blocks left behind in an earlier
        // cell make the exact comparison fail.
        testkit::ExpectedScreen expected = playfieldfixture::startingPlayfield();
        // From step 2 on the Star Zone of his lane shows " * " in his colour.
        if (s >= 2) expected.text(row, 8, " * ", colour, 0);
        expected.text(row, 4 * s + 4, blocks, colour, 0);
        EXPECT_TRUE(testkit::sameScreen(expected, screens[s - 1], testkit::Likeness::exact)) << "step " << s;
        EXPECT_EQ(clicks[s - 1], 1) << "one click a step";
    }
}

TEST(StepAdversary, CrossingTheWallCountsOneAndStartsTheNextRunInTheSamePass) {
    headless::HeadlessFrontEnd fe;
    int oldRow = 0, newRow = 0, newColour = 0, oldLane = 0, oldColour = 0;
    std::int16_t stepAfter = 0, crossings = 0;
    std::int32_t score = 0;
    std::size_t clicksBefore = 0;
    testkit::runBody(fe, [&] {
        game = GameState{};
        game.score = 777;
        // Starting from 2 crossings and 777 points tells adding one from setting to one, and an
        // untouched score from a cleared one.
        game.wallCrossings = 2;
        drawPlayfield();
        game.step = 1;
        for (int s = 1; s <= 18; ++s) {
            stepAdversary();
            ++game.step;
        }
        oldRow = game.laneRow;
        oldLane = game.laneDraw;
        oldColour = game.colourDraw;
        clicksBefore = fe.tones().size();
        // The loop left the step at 19. This one call must count the crossing, wipe the old run
        // and draw the new run's first cell, and the values are copied before anything raises the
        // step again.
        stepAdversary();  // step 19: over the wall
        stepAfter = game.step;
        crossings = game.wallCrossings;
        score = game.score;
        newRow = game.laneRow;
        newColour = game.adversaryColour;
    });
    EXPECT_EQ(crossings, 3);
    EXPECT_EQ(score, 777) << "a crossing costs no points";
    EXPECT_EQ(stepAfter, 1) << "the new run has drawn its first step";
    EXPECT_NE(game.laneDraw, oldLane);
    EXPECT_NE(game.colourDraw, oldColour);
    EXPECT_NE(newRow, oldRow);
    // The count must hold before the loop below looks at the tones one by one.
    ASSERT_EQ(fe.tones().size() - clicksBefore, 2u) << "two clicks in one pass";
    for (std::size_t i = clicksBefore; i < fe.tones().size(); ++i) {
        EXPECT_EQ(fe.tones()[i].frequencyHz, 13000);
        EXPECT_EQ(fe.tones()[i].length, platform::ticksToMicros(0.1));
    }
    // The old run is wiped; the new one stands in the Star Zone of its lane.
    testkit::ExpectedScreen expected = playfieldfixture::startingPlayfield();
    // Column 8 is the cell of step 1. Nothing else differs from the starting playfield, so the old
    // lane's Star Zone must have its first look back.
    expected.text(newRow, 8, blocks, newColour, 0);
    EXPECT_TRUE(testkit::sameScreen(expected, fe.screen(), testkit::Likeness::exact));
}

TEST(StepAdversary, WithSoundsOffNoClickAndTheSameMoves) {
    headless::HeadlessFrontEnd fe;
    testkit::runBody(fe, [&] {
        game = GameState{};
        game.soundOff = -1;
        drawPlayfield();
        game.step = 1;
        // The nineteenth call crosses the wall and leaves the step at 1, then the loop raises it,
        // which is why 2 is expected below.
        for (int s = 1; s <= 19; ++s) {
            stepAdversary();
            ++game.step;
        }
    });
    EXPECT_TRUE(fe.tones().empty());
    EXPECT_EQ(game.wallCrossings, 1);
    EXPECT_EQ(game.step, 2);
}

}  // namespace
