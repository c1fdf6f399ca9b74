// Placeholder until the viewer lands: draws a test screen and waits for Escape.
#include "platform/console.h"

void runViewer() {
    setTextMode();
    setColour(0, 7);
    clearScreen();
    moveCursor(12, 24);
    writeText("VARGUIDE: the viewer is being built.", stay);
    while (pollKey() != "\x1b") {
    }
    setColour(7, 1);
    clearScreen();
    endProgram();
}
