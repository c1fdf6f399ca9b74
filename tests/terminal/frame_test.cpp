// The frame as shown: blank cells, blink phases, the mouse cursor.
#include <gtest/gtest.h>

#include "platform/screen.h"
#include "platform/terminal/frame.h"

namespace {

using platform::Screen;
using terminal::anyColour;
using terminal::Frame;
using terminal::ShownCell;

const ShownCell& at(const Frame& frame, int row, int column) { return frame[(row - 1) * 80 + (column - 1)]; }

TEST(Frame, BlanksShowOnlyTheirBackground) {
    Screen s;
    s.setColour(4, 7);
    s.moveCursor(2, 1);
    s.write(std::string(3, '\0') + " A", false);
    Frame frame;
    terminal::composeFrame(s, std::nullopt, true, frame);
    for (int column = 1; column <= 4; ++column) EXPECT_EQ(at(frame, 2, column), (ShownCell{32, anyColour, 7})) << column;
    EXPECT_EQ(at(frame, 2, 5), (ShownCell{'A', 4, 7}));
}

TEST(Frame, BlinkHidesTheForeground) {
    Screen s;
    s.setColour(26, 1);  // light green blinking on blue
    s.write("\xfb", false);
    Frame frame;
    terminal::composeFrame(s, std::nullopt, true, frame);
    EXPECT_EQ(at(frame, 1, 1), (ShownCell{0xFB, 10, 1}));
    terminal::composeFrame(s, std::nullopt, false, frame);
    EXPECT_EQ(at(frame, 1, 1), (ShownCell{32, anyColour, 1}));
    EXPECT_TRUE(terminal::anyBlink(s));
    s.moveCursor(1, 1);
    s.setColour(10, 1);
    s.write("\xfb", false);
    EXPECT_FALSE(terminal::anyBlink(s));
}

// Shown and hidden about twice a second: each phase a little under a quarter
// of a second.
TEST(Frame, BlinkRate) {
    EXPECT_TRUE(terminal::blinkShownAt(0));
    const platform::Micros change = terminal::nextBlinkChange(0);
    EXPECT_GT(change, 200'000);
    EXPECT_LT(change, 300'000);
    EXPECT_TRUE(terminal::blinkShownAt(change - 1));
    EXPECT_FALSE(terminal::blinkShownAt(change));
    EXPECT_TRUE(terminal::blinkShownAt(terminal::nextBlinkChange(change)));
    EXPECT_EQ(terminal::nextBlinkChange(change), 2 * change);
}

TEST(Frame, MouseCursorReversed) {
    struct Case {
        int foreground, background;
        char character;
        ShownCell shown;
    };
    const Case cases[] = {
        {14, 1, 'A', {'A', 1, 6}},         // yellow on blue: blue on brown
        {4, 7, 'B', {'B', 7, 4}},          // red on white: white on red
        {15, 1, ' ', {32, anyColour, 7}},  // a blank shows white behind
        {1, 1, ' ', {32, anyColour, 6}},   // unseen foreground: the background inverted
        {9, 1, '\xdb', {0xDB, 1, 6}},      // light blue keeps no brightness behind: inverted
    };
    for (const Case& c : cases) {
        Screen s;
        s.moveCursor(5, 9);
        s.setColour(c.foreground, c.background);
        s.write(std::string(1, c.character), false);
        Frame frame;
        terminal::composeFrame(s, platform::CellPosition{5, 9}, true, frame);
        EXPECT_EQ(at(frame, 5, 9), c.shown) << c.foreground << " on " << c.background;
        EXPECT_EQ(at(frame, 5, 10), (ShownCell{32, anyColour, 0}));
    }
}

}  // namespace
