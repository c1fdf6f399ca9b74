// The game options menu: game time, game speed, wiping the top ten, sound on
// or off, and play.
#pragma once

// The options menu's item (1 time, 2 speed, 3 wipe the top ten, 4 sound,
// 5 play) whose 3 x 3 box holds the press at pixel (x, y); 0 for none.
int optionsItemAt(int x, int y);

// Shows the menu until the play item is chosen; Escape ends the program
// through THE END.
void optionsMenu();
