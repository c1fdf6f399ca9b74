// The mouse driver as the game sees it: reset, a nesting visibility counter,
// placing, and per button the press count and last press position, in the
// pixels of a 640 x 200 virtual screen (x = 8 x (column - 1), y = 8 x (row - 1)).
#pragma once

struct MouseReset {
    int present;  // -1 when a mouse answers, 0 when none does
    int buttons;
};

struct ButtonPress {
    int buttonsDown;  // bit 0 left, bit 1 right
    int count;        // presses since the last query of this button
    int x;            // position of the most recent press of this button
    int y;
};

MouseReset resetMouse();
void showMouseCursor();
void hideMouseCursor();
void placeMouseCursor(int x, int y);
ButtonPress buttonPressInfo(int button);  // 0 left, 1 right
