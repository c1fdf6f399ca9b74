// The tunes shared by the game's screens.
#pragma once

// The end tune, also the lost-mouse alarm: 1260 and 1530 Hz in turn, seven
// ticks; silent when `soundOff` is not 0.
void playEndTune(int soundOff);
