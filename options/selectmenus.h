// The time and speed menus of the options menu.
#pragma once

// The item 1-15 of the time or speed menu whose 3 x 3 box holds the press at
// pixel (x, y); 0 for none.
int selectItemAt(int x, int y);
// The speed count of speed item n: 18000 for the slowest down to 4000.
int speedCountOf(int item);

// Each shows its menu until an item is chosen, which becomes the setting in
// force and the one of the next game.
void selectGameTime();
void selectGameSpeed();
