// OPTIONS.DAT: the game minutes and the speed count kept between runs, one
// line "5,14000" with carriage return and line feed.
#pragma once

// Reads the two numbers into game.savedMinutes and game.savedSpeedCount. A
// missing file, a missing number or one beyond 16 bits ends the program with
// the failure report.
void readOptions();
// Writes game.gameMinutes and game.speedCount as one line; the old file stays
// whole until the new one is complete.
void saveOptions();
