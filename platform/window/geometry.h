// Where the 640 x 400 picture sits in the window, and which cell the pointer
// is over.
#pragma once

#include "platform/frontend.h"

namespace window {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// The whole factor the window opens at: 2, or less when the usable part of
// the display cannot hold twice the picture; never below 1.
int windowScale(int displayWidth, int displayHeight);

// The largest picture at 640 : 400 that fits a drawing area of the given
// size, centred; the bands beside or above it stay black.
Rect fitPicture(int areaWidth, int areaHeight);

// The 1-based cell under window pixel (x, y); outside the picture the nearest
// cell at its edge, as the PC's mouse stops at the screen's edges.
platform::CellPosition cellAt(const Rect& picture, int x, int y);

}  // namespace window
