// The game clock in the status line and the end of a game.
#pragma once

// Shows the time; when the selected time is up, runs the end of the game and
// returns true once the game is over (game.endChoice "YES" or "SETUP").
bool updateClock();
void endGame(int minute);
void playEndTune(int soundOff);  // 1260 and 1530 Hz in turn, seven ticks
