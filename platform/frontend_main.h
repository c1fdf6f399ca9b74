// The entry that each front-end library supplies: it sets up the display and
// the sound, runs the program on them, restores what it changed and returns
// the exit status. Chosen at link time: one executable per front-end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A program as its entry describes it to the platform.
struct Program {
    const char* name;  // "varmix", for messages and recordings
    void (*run)();
    std::vector<std::string> dataFiles = {};  // the files it keeps in the current folder
    std::int64_t (*score)() = nullptr;        // its score at the end, to name a kept recording by
    // Whether it takes the mouse. A program that does not (the viewer) leaves
    // the pointer to the terminal or the window, so that a drag selects text
    // and the system pointer stays; on a touch screen a tap asks for the
    // system keyboard instead.
    bool usesMouse = true;
};

// Runs `program` as its command line asks: plainly, recorded (--record FILE,
// --recordings DIR) or replaying a recording (--replay FILE [--speed N]).
int frontEndMain(const Program& program, int argc, char** argv);
