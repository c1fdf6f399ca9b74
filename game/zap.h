// Zapping VARMIX and the score.
#pragma once

#include <cstdint>

// The points of cell k (2-18) of a lane; 0 for any other cell.
int cellPoints(int cell);
void checkZap(int x, int y, std::int16_t& step, std::int16_t& zapPoints, int laneRow, int soundOff);
void addZapPoints();
void playZapSound();
