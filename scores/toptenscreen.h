// The top ten screen.
#pragma once

#include <cstdint>

// Whether a press at pixel (x, y) ends the top ten screen: rows 22-24,
// columns 75-79, the tick box and one column beside it on either side.
bool onTickBox(int x, int y);

// Enters the score, rewrites TOPSCORE.DAT and shows the table until the tick
// mark is clicked or Escape pressed. Leaves the table on the screen.
void updateTopTen(std::int32_t score);
