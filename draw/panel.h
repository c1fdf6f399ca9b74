// drawPanel: a single- or double-line frame with a blank inside, and
// optionally a one-character shade shadow to its right and below it.
#pragma once

// The frame covers columns left to left + width - 1 and rows top to
// top + height - 2; row top + height - 1 is the shadow row.
void drawPanel(int top, int left, int width, int height, int frameFore, int frameBack, int shadowFore, int shadowBack,
               int lineStyle, int shadowOn, int shadowShade);
