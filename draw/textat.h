// Placing a coloured text: the way every screen and menu of the game writes.
#pragma once

#include "platform/console.h"

// Writes `text` at (row, column) in `foreground` on `background` without a
// line break, so that texts on rows 24 and 25 never scroll the screen.
void writeTextAt(int row, int column, int foreground, int background, const Text& text);

// `count` copies of the one-character `glyph`.
Text repeated(int count, char glyph);

// Writes `value` through the number picture (for example "#,###,###") at
// (row, column) in `foreground` on `background`, without a line break.
void writePictureAt(int row, int column, int foreground, int background, const Text& picture, double value);
