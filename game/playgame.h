// One game: its initialisation and the loop of passes.
#pragma once

// Returns when the game is over, with game.endChoice "YES" or "SETUP".
void playGame();
