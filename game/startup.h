// The game program's entry and the stage loop between options and games.
#pragma once

void startUp();       // never returns: the program ends inside a screen
void setupOptions();  // reads OPTIONS.DAT, runs the options menu, saves the options
