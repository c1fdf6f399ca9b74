// The framed panel that every game screen is built from.
#include "draw/panel.h"

#include "platform/console.h"

namespace {

struct Lines {
    char topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

constexpr Lines singleLines{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr Lines doubleLines{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};

// 1 dark shade, 2 medium, 3 light, 4 full block; anything else draws nothing.
Text shadeOf(int shadowShade) {
    switch (shadowShade) {
        case 1: return "\xB2";
        case 2: return "\xB1";
        case 3: return "\xB0";
        case 4: return "\xDB";
        default: return "";
    }
}

}  // namespace

void drawPanel(int top, int left, int width, int height, int frameFore, int frameBack, int shadowFore, int shadowBack,
               int lineStyle, int shadowOn, int shadowShade) {
    const Lines& l = lineStyle == 2 ? doubleLines : singleLines;
    const int inner = width - 2;
    const int bottom = top + height - 2;

    setColour(frameFore, frameBack);
    moveCursor(top, left);
    writeText(l.topLeft + Text(inner, l.horizontal) + l.topRight, stay);
    // The inside is character 0, which paints blank cells in the frame's colours.
    for (int k = 1; k <= height - 2; ++k) {
        moveCursor(top + k, left);
        writeText(l.vertical + Text(inner, '\0') + l.vertical, stay);
    }
    // The bottom edge replaces the last side row: the frame is height - 1 rows tall.
    moveCursor(bottom, left);
    writeText(l.bottomLeft + Text(inner, l.horizontal) + l.bottomRight, stay);

    if (shadowOn == 0) return;
    const Text shade = shadeOf(shadowShade);
    setColour(shadowFore, shadowBack);
    for (int row = top + 1; row <= top + height - 1; ++row) {
        moveCursor(row, left + width);
        writeText(shade, stay);
    }
    moveCursor(top + height - 1, left + 1);
    Text shadowRow;
    for (int i = 0; i < width; ++i) shadowRow += shade;
    writeText(shadowRow, stay);
}
