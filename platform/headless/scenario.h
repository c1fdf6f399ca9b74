// Scenario files for the command-line runner: a program, a start date and
// time, and script steps, one a line.
//
//   program varmix               which program plays
//   start 2026-12-16 23:59:30    the virtual clock's date and time of day
//   mouse absent                 resetMouse finds no mouse
//   idle 60                      seconds the run goes on after the last step
//   at 1.5 key SPACE             at 1.5 s after the start
//   after 0.2 key "c" ENTER      0.2 s after the previous step
//   when 24 36 "(SPACE BAR)" key ESC    when that text stands at row 24, column 36
//   after 1 click left 19 29     press and release a button at row 19, column 29
//   after 1 press right 12 41    (press, release and move work alike)
//   after 10 wallclock -3600     set the wall clock an hour back (the program's
//                                clock, read once at its start, runs on)
//   when 2 30 "(PLAY)" stop      end the run there
//
// Keys are names (ESC ENTER SPACE TAB BACKSPACE UP DOWN LEFT RIGHT HOME END
// PGUP PGDN INS DEL F1-F12 SHIFT CTRL ALT ALT+X SHIFT+TAB, and the cursor,
// editing and function keys with SHIFT+, CTRL+ or ALT+) or quoted text typed as on a
// keyboard with Caps Lock off ("c" is the C key, "C" is Shift+C). Quoted text
// takes \" \\ \r \n and \xNN.
#pragma once

#include <string>

#include "platform/headless/headless.h"

namespace headless {

struct Scenario {
    std::string program;
    WallClock start{2026, 12, 16, seconds(10 * 3600)};
    bool mouse = true;
    Micros idle = seconds(120);
    std::vector<Step> steps;
};

// Throws std::runtime_error naming the line for anything it cannot read.
Scenario parseScenario(const std::string& text);

}  // namespace headless
