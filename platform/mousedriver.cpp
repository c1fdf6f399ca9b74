// The mouse driver model.
#include "platform/mousedriver.h"

namespace platform {

MouseReset MouseDriver::reset(bool present) {
    counter_ = -1;
    for (Button& b : buttons_) b = Button{};
    if (!present) return {0, 0};
    return {-1, 2};
}

void MouseDriver::show() {
    if (counter_ < 0) ++counter_;
}

void MouseDriver::hide() { --counter_; }

void MouseDriver::place(int x, int y) {
    x_ = x < 0 ? 0 : (x > 632 ? 632 : x);
    y_ = y < 0 ? 0 : (y > 192 ? 192 : y);
}

void MouseDriver::pointerAt(int column, int row) { place(8 * (column - 1), 8 * (row - 1)); }

void MouseDriver::pressed(int button) {
    if (button < 0 || button > 1) return;
    Button& b = buttons_[button];
    ++b.count;
    b.lastX = x_;
    b.lastY = y_;
    b.down = true;
}

void MouseDriver::released(int button) {
    if (button < 0 || button > 1) return;
    buttons_[button].down = false;
}

// Count and position come from the same record, read in one step: the program
// and the recording of presses share one thread, so they never interleave.
ButtonPress MouseDriver::pressInfo(int button) {
    const int down = (buttons_[0].down ? 1 : 0) | (buttons_[1].down ? 2 : 0);
    if (button < 0 || button > 1) return {down, 0, 0, 0};
    Button& b = buttons_[button];
    ButtonPress info{down, b.count, b.lastX, b.lastY};
    b.count = 0;
    return info;
}

}  // namespace platform
