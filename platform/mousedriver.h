// The mouse driver model: cursor position in pixels of a 640 x 200 virtual
// screen, the nesting visibility counter, and per button the press count and
// the position of the most recent press.
#pragma once

#include "platform/mouse.h"

namespace platform {

class MouseDriver {
public:
    MouseReset reset(bool present);
    void show();
    void hide();
    void place(int x, int y);
    ButtonPress pressInfo(int button);

    // From the front-end: the pointer is over this cell (1-based).
    void pointerAt(int column, int row);
    // From the front-end: a button went down or up where the pointer is.
    void pressed(int button);
    void released(int button);

    bool cursorShown() const { return counter_ == 0; }
    int column() const { return x_ / 8 + 1; }
    int row() const { return y_ / 8 + 1; }
    int x() const { return x_; }
    int y() const { return y_; }

private:
    struct Button {
        int count = 0;
        int lastX = 0;
        int lastY = 0;
        bool down = false;
    };
    int counter_ = -1;
    int x_ = 0;
    int y_ = 0;
    Button buttons_[2];
};

}  // namespace platform
