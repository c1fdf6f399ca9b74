// The end-of-game menu on the status line: (PLAY) (SETUP) (QUIT).
#pragma once

#include "platform/console.h"

enum class EndMenuChoice { none, play, setup, quit };

// The choice whose box holds the press at pixel (x, y): row 2 only, columns
// 30-35 PLAY, 40-46 SETUP, 51-56 QUIT, parentheses included.
EndMenuChoice endMenuChoiceAt(int x, int y);

// "03-05-1994" (mm-dd-yyyy) reads "MAR 5, 1994".
Text menuDateText(const Text& date);
// "13:05:42" (hh:mm:ss) reads " 1:05 PM": hours 0 to 11 are AM and 12 to 23
// PM, hours 0 and 12 both read "12:".
Text menuTimeText(const Text& time);

// Returns true with game.endChoice set after PLAY or SETUP, false after
// Escape (no answer). QUIT ends the program.
bool endOfGameMenu();
