// The entry that each front-end library supplies: it sets up the display and
// the sound, runs the program on them, restores what it changed and returns
// the exit status. Chosen at link time: one executable per front-end.
#pragma once

int frontEndMain(const char* programName, void (*program)());
