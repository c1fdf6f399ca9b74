// The personal computer of the title and the closing screen.
#pragma once

#include "platform/console.h"

// Draws the computer with a five-line sign on its monitor and the space bar
// prompt below it.
void drawComputer(const Text& line1, const Text& line2, const Text& line3, const Text& line4, const Text& line5);
