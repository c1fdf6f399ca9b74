// The end-of-game menu on the status line: (PLAY) (SETUP) (QUIT).
#pragma once

// Returns true with game.endChoice set after PLAY or SETUP, false after
// Escape (no answer). QUIT ends the program.
bool endOfGameMenu();
