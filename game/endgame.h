// The end of a game.
#pragma once

// Freezes the status line at `minute`, plays the end tune, clears the lanes,
// shows the bonus screen or the summary line, and runs the end-of-game menu
// until it gives an answer: game.endChoice "YES" or "SETUP". QUIT ends the
// program inside the menu.
void endGame(int minute);
