// What every front-end shows alike: the blink's rate and how a cell looks,
// under the mouse cursor or not.
#include <gtest/gtest.h>

#include "platform/display.h"

namespace {

using platform::Cell;
using platform::CellLook;

TEST(Display, TheBlinkFollowsTheVgaRate) {
    using platform::blinkHalfPeriodMicros;
    // Sixteen frames at 70.086 a second last about 228,291 microseconds; the tolerance of 1 leaves
    // room for the constant being a whole number.
    EXPECT_NEAR(static_cast<double>(blinkHalfPeriodMicros), 16 / 70.086 * 1e6, 1.0);
    EXPECT_TRUE(platform::blinkShown(0));
    EXPECT_TRUE(platform::blinkShown(blinkHalfPeriodMicros - 1));
    // The first half period starts shown, and its end already belongs to the hidden half.
    EXPECT_FALSE(platform::blinkShown(blinkHalfPeriodMicros));
    EXPECT_TRUE(platform::blinkShown(2 * blinkHalfPeriodMicros));
    EXPECT_EQ(platform::nextBlinkChange(0), blinkHalfPeriodMicros);
    EXPECT_EQ(platform::nextBlinkChange(blinkHalfPeriodMicros - 1), blinkHalfPeriodMicros);
    // On a boundary the answer is the following one, so the next change lies strictly after the
    // time asked about.
    EXPECT_EQ(platform::nextBlinkChange(blinkHalfPeriodMicros), 2 * blinkHalfPeriodMicros);
}

TEST(Display, AnyBlinkFindsOneBlinkingCell) {
    platform::Screen screen;
    EXPECT_FALSE(platform::anyBlink(screen));
    screen.moveCursor(25, 80);
    // Colour 26 is 10 with 16 added, and the 16 makes the cell blink. The bottom right corner is
    // used so that a search stopping short of the last cell fails.
    screen.setColour(26, 1);
    screen.write("\xfb", false);
    EXPECT_TRUE(platform::anyBlink(screen));
    screen.moveCursor(25, 80);
    // Writing the same glyph in plain 10 takes the blink off again.
    screen.setColour(10, 1);
    screen.write("\xfb", false);
    EXPECT_FALSE(platform::anyBlink(screen));
}

TEST(Display, HowACellLooks) {
    struct Case {
        const char* what;
        Cell cell;
        bool underCursor;
        bool blinkOn;
        CellLook look;
    };
    // Yellow on blue as an attribute is 0x1E; masked with 0x77 it gives 0x16, and inverting those
    // bits gives 0x61, so colour 1 on 6. The mask drops the bright and blink bits, which is why a
    // blinking cell looks the same in both phases under the cursor.
    const Case cases[] = {
        {"plain", {'A', 14, 1, false}, false, false, {'A', 14, 1}},
        {"blinking, shown", {0xFB, 10, 1, true}, false, true, {0xFB, 10, 1}},
        {"blinking, hidden: a blank in the background", {0xFB, 10, 1, true}, false, false, {32, 1, 1}},
        // The cursor: 0x77FF then 0x7700, the three colour bits inverted.
        {"yellow on blue", {'A', 14, 1, false}, true, true, {'A', 1, 6}},
        {"red on white", {'B', 4, 7, false}, true, true, {'B', 3, 0}},
        {"bright white on black", {0xDB, 15, 0, false}, true, true, {0xDB, 0, 7}},
        {"black on black: seen as white", {32, 0, 0, false}, true, true, {32, 7, 7}},
        {"blinking: steady and inverted", {'Z', 2, 0, true}, true, false, {'Z', 5, 7}},
        {"blinking, shown phase: the same", {'Z', 2, 0, true}, true, true, {'Z', 5, 7}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::lookOf(c.cell, c.underCursor, c.blinkOn), c.look) << c.what;
}

}  // namespace
