// The game screen: status bar, title column and the Blue Zone of ten lanes.
// The lanes are the odd rows 5 to 23; cell k of a lane covers columns 4k + 4
// to 4k + 6 (cell 1 the Star Zone, 2-17 the Zap Zones, 18 the Wall Zone).
#pragma once

void drawPlayfield();  // clears the screen and draws the starting playfield
void resetLanes();     // all ten lanes idle again, mouse cursor hidden meanwhile
