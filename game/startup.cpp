// Placeholder until the game lands: draws a test screen and waits for Escape.
#include "game/GameState.h"
#include "platform/console.h"

GameState game;

void startUp() {
    setTextMode();
    setColour(15, 1);
    clearScreen();
    moveCursor(12, 24);
    writeText("VARMIX: the game is being built.", stay);
    moveCursor(14, 30);
    writeText("Press Escape to leave.", stay);
    while (pollKey() != "\x1b") {
    }
    setColour(7, 1);
    clearScreen();
    endProgram();
}
