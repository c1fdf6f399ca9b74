// Zapping VARMIX and the score.
#pragma once

#include <cstdint>

// The points of cell k (2-18) of a lane; 0 for any other cell.
int cellPoints(int cell);
// The cell (2-18) that a press at pixel (x, y) lies in, or 0 when it lies on
// the Blue Grid, in the Star Zone, off the lanes or off the board.
int zapCell(int x, int y);

void checkZap(int x, int y, std::int16_t& step, std::int16_t& zapPoints, int laneRow, int soundOff);
void addZapPoints();
void playZapSound();
