// Placing a coloured text.
#include "draw/textat.h"

// The colours set here stay in force for later writes.
void writeTextAt(int row, int column, int foreground, int background, const Text& text) {
    moveCursor(row, column);
    setColour(foreground, background);
    writeText(text, stay);
}

// A count of 0 or less gives an empty text; cast unclamped, -1 would become a huge size.
Text repeated(int count, char glyph) { return Text(static_cast<std::size_t>(count > 0 ? count : 0), glyph); }

void writePictureAt(int row, int column, int foreground, int background, const Text& picture, double value) {
    moveCursor(row, column);
    setColour(foreground, background);
    writePicture(picture, value, stay);
}
