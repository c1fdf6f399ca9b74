// The process-wide console behind console.h and mouse.h: the screen, the
// type-ahead, the mouse driver, the tone queue and the random source, on top
// of one front-end and one audio sink.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/datafile.h"
#include "platform/frontend.h"
#include "platform/mousedriver.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/tones.h"

namespace platform {

struct OpenFile {
    bool open = false;
    bool writing = false;
    std::string path;
    std::string bytes;         // read in full at open, or gathered until close
    std::size_t position = 0;  // next byte to read
};

// A data file held by holdDataFile, by the name the program gave.
struct HeldDataFile {
    std::string name;
    FileHold hold;
};

struct TypedKey {
    std::string text;
    Shift shift = Shift::unknown;
};

struct Runtime {
    FrontEnd* frontEnd = nullptr;
    AudioSink* audio = nullptr;
    Screen screen;
    std::deque<TypedKey> typeAhead;
    MouseDriver mouse;
    ToneQueue tones;
    Random random;
    bool capitalsForced = false;
    std::uint64_t keyPresses = 0;  // every key press, modifier keys included
    int emptyPolls = 0;            // polls in a row with no wait between them
    bool clockRead = false;        // the program read the time of day since the last idle sleep
    std::vector<OpenFile> files;
    std::vector<HeldDataFile> heldFiles;
    std::vector<InputEvent> events;  // reused by pump
    // The game's pace: when the last delay ended, and how late its sleep woke.
    Micros delayEnded = 0;
    Micros delayLateness = 0;
    // The program's clock: the wall clock read once at the start, advanced
    // by the monotonic clock from then on, as the PC's tick counter ran
    // steadily whatever any other clock did.
    WallClock startWallClock;
    Micros startMonotonic = 0;
};

// The PC keeps 15 keys; a little more room spares a fast typist.
inline constexpr std::size_t typeAheadSize = 32;

// The runtime of the running program (there is one at a time).
Runtime& runtime();

// The date and time of day as the program sees them.
WallClock programClock();

// Presents the screen and takes in the input that has arrived.
void pump();
// Waits until the deadline, taking in input; returns early when `stopOnKey`
// and a key is pressed. Returns how late the front-end woke past the deadline
// (0 when it did not sleep past it).
Micros waitUntil(Micros deadline, bool stopOnKey = false);
// A poll found nothing: after a few in a row, sleep until input arrives or,
// when the program read the time of day since the last such sleep, until the
// clock can read differently; the front-end wakes itself for what it shows
// (a blink change).
void notePoll();

// The longest idle sleep: a loop that reads no clock needs no wake for time.
inline constexpr Micros idleSleepMicros = 3'600'000'000;

// Runs `program` on the front-end and sink; returns its exit status.
int runProgram(FrontEnd& frontEnd, AudioSink& audio, void (*program)());

}  // namespace platform
