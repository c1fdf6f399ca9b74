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

// The frame of the screen presented afresh.
void compose(const Screen& s, std::optional<platform::CellPosition> cursor, bool blinkShown, Frame& frame) {
    platform::PresentedScreen presented;
    presented.update(s, cursor, blinkShown);
    terminal::composeFrame(presented, frame);
}

TEST(Frame, BlanksShowOnlyTheirBackground) {
    Screen s;
    s.setColour(4, 7);
    s.moveCursor(2, 1);
    s.write(std::string(3, '\0') + " A", false);
    Frame frame;
    compose(s, std::nullopt, true, frame);
    for (int column = 1; column <= 4; ++column)
        EXPECT_EQ(at(frame, 2, column), (ShownCell{32, anyColour, 7})) << column;
    EXPECT_EQ(at(frame, 2, 5), (ShownCell{'A', 4, 7}));
}

TEST(Frame, BlinkHidesTheForeground) {
    Screen s;
    s.setColour(26, 1);  // light green blinking on blue
    s.write("\xfb", false);
    Frame frame;
    compose(s, std::nullopt, true, frame);
    EXPECT_EQ(at(frame, 1, 1), (ShownCell{0xFB, 10, 1}));
    compose(s, std::nullopt, false, frame);
    EXPECT_EQ(at(frame, 1, 1), (ShownCell{32, anyColour, 1}));
}

// The mouse cursor's cell as the platform's one rule says; a blank shows the
// inverted background alone.
TEST(Frame, MouseCursorInverted) {
    struct Case {
        int foreground, background;
        char character;
        ShownCell shown;
    };
    const Case cases[] = {
        {14, 1, 'A', {'A', 1, 6}},         // yellow on blue: blue on brown
        {4, 7, 'B', {'B', 3, 0}},          // red on white: cyan on black
        {15, 1, ' ', {32, anyColour, 6}},  // a blank: brown behind
        {18, 0, 'Z', {'Z', 5, 7}},         // blinking green: steady magenta on white
    };
    for (const Case& c : cases) {
        Screen s;
        s.moveCursor(5, 9);
        s.setColour(c.foreground, c.background);
        s.write(std::string(1, c.character), false);
        Frame frame;
        compose(s, platform::CellPosition{5, 9}, false, frame);
        EXPECT_EQ(at(frame, 5, 9), c.shown) << c.foreground << " on " << c.background;
        EXPECT_EQ(at(frame, 5, 10), (ShownCell{32, anyColour, 0}));
    }
}

}  // namespace
