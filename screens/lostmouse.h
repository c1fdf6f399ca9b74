// The lost-mouse screen: shown when no mouse driver answers.
#pragma once

// Explains on two pages that the game needs a mouse, then ends the program.
[[noreturn]] void showLostMouse();
