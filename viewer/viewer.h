// varguide, the game's documentation viewer: its flow from the title screen
// through the introduction and the selection menu to the exit screen, and the
// backgrounds that its pages are written over.
#pragma once

#include "platform/console.h"

// The flow.
void runViewer();  // never returns: the program ends in exitViewer
Text waitAfterPage();  // the confirmation tone, then the next key (X leaves)
void playRejectTune();
[[noreturn]] void exitViewer();

// The backgrounds and the exit screen.
void drawOuterFrame();      // white screen, red double frame: title and exit screens
void drawTitleBoxes();      // the title screen's two red boxes with their shadows
void drawPageBackground();  // black screen in a red shaded border: every page
void drawExitBox();         // the exit screen's red box with its shadow
void drawExitPicture();     // THE END, the last key and the blue screen left behind
