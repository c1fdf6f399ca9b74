// The game options menu and its time and speed menus.
#pragma once

// The options menu's item (1 time, 2 speed, 3 wipe the top ten, 4 sound,
// 5 play) whose 3 x 3 box holds the press at pixel (x, y); 0 for none.
int optionsItemAt(int x, int y);
// The item 1-15 of the time or speed menu whose 3 x 3 box holds the press at
// pixel (x, y); 0 for none.
int selectItemAt(int x, int y);
// The speed count of speed item n: 18000 for the slowest down to 4000.
int speedCountOf(int item);

void optionsMenu();
void selectGameTime();
void selectGameSpeed();
