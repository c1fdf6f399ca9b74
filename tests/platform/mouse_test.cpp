// The mouse driver model.
#include <gtest/gtest.h>

#include "platform/mousedriver.h"

using platform::MouseDriver;

TEST(Mouse, ResetAnswersPresenceAndClearsPresses) {
    MouseDriver m;
    // The argument says whether a mouse is there: the answer is 0 without one and -1 with one.
    EXPECT_EQ(m.reset(false).present, 0);
    const MouseReset r = m.reset(true);
    EXPECT_EQ(r.present, -1);
    EXPECT_EQ(r.buttons, 2);
    EXPECT_FALSE(m.cursorShown());
    const ButtonPress info = m.pressInfo(1);
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(info.x, 0);
    EXPECT_EQ(info.y, 0);
}

TEST(Mouse, PressCountsAndPositions) {
    MouseDriver m;
    m.reset(true);
    m.pointerAt(41, 12);
    m.pressed(1);
    m.released(1);
    ButtonPress info = m.pressInfo(1);
    EXPECT_EQ(info.count, 1);
    // Positions count 8 to a cell from 0, while pointerAt takes cells from 1: (41 - 1) * 8 = 320
    // and (12 - 1) * 8 = 88.
    EXPECT_EQ(info.x, 320);
    EXPECT_EQ(info.y, 88);
    // Asking takes the count back to 0 but keeps the place of the last press.
    info = m.pressInfo(1);
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(info.x, 320);
    EXPECT_EQ(info.y, 88);

    m.pointerAt(10, 5);
    m.pressed(0);
    m.released(0);
    m.pointerAt(20, 5);
    m.pressed(0);
    info = m.pressInfo(0);
    EXPECT_EQ(info.count, 2);
    EXPECT_EQ(info.x, 152);
    EXPECT_EQ(info.y, 32);
    // The left button was not released after its second press, so its bit is still set.
    EXPECT_EQ(info.buttonsDown, 1);
    EXPECT_EQ(m.pressInfo(1).x, 320) << "the right button keeps its own last press";
}

TEST(Mouse, VisibilityCounterNests) {
    MouseDriver m;
    m.reset(true);
    // The counter starts at -1 and the cursor shows at 0. The calls give 0, -1, -2, -1, 0, then 0
    // again, then -1.
    m.show();
    EXPECT_TRUE(m.cursorShown());
    m.hide();
    m.hide();
    m.show();
    EXPECT_FALSE(m.cursorShown());
    m.show();
    EXPECT_TRUE(m.cursorShown());
    m.show();
    EXPECT_TRUE(m.cursorShown());
    m.hide();
    EXPECT_FALSE(m.cursorShown()) << "a show at 0 does not count";
}

TEST(Mouse, PlacingMovesTheCursorButIsNoPress) {
    MouseDriver m;
    m.reset(true);
    m.place(608, 152);
    // The way back from units to cells: 608 / 8 + 1 = 77 and 152 / 8 + 1 = 20.
    EXPECT_EQ(m.column(), 77);
    EXPECT_EQ(m.row(), 20);
    EXPECT_EQ(m.pressInfo(0).count, 0);
    m.pressed(0);
    EXPECT_EQ(m.pressInfo(0).x, 608);
    m.pointerAt(1, 1);
    EXPECT_EQ(m.x(), 0);
}
