// varguide, the game's documentation viewer: its flow from the title screen
// through the introduction and the selection menu to the exit screen.
#pragma once

#include "platform/console.h"

[[noreturn]] void runViewer();  // the program ends in exitViewer
Text waitAfterPage();           // the confirmation tone, then the next key (X leaves)
void playRejectTune();
[[noreturn]] void exitViewer();
