// What a replay proved: its verdict, the exit status a replaying program ends
// with, and the one line that says it. Anything that replays a recording (the
// programs' --replay, varscript, a service ranking strangers' scores) reads the
// verdict rather than the wording.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace record {

using platform::Micros;

enum class Verdict {
    whole,         // played to the recorded end, every screen check matching
    differs,       // the program no longer does what was recorded
    cutShort,      // the recording stops early; it matched up to there
    stopped,       // the one watching stopped the replay; it matched up to there
    damaged,       // the recording cannot be read on, or its header is wrong
    notRecording,  // the file is no recording at all
    newerFormat,   // a recording of a newer format than this program reads
    otherProgram,  // a recording of another program
    cannotReplay,  // the file cannot be read, or the replay cannot be set up
};

// 0 for a whole replay; 3 for one that matched as far as it went but did not
// reach the recorded end (cut short, or stopped by the one watching); 1 for
// everything that is wrong.
int exitStatusOf(Verdict verdict);

// A verdict with the recorded time it applies at (none for a file refused
// before its replay began) and what it needs to be told: what differs, what is
// damaged, the newer format's number, which program, what cannot be read.
struct Outcome {
    Verdict verdict = Verdict::whole;
    std::optional<Micros> at;
    std::string detail;

    // The one line that says it, for example "the replay differs from the
    // recording at 12.00 s: the screen is not the one recorded".
    std::string text() const;
    int exitStatus() const { return exitStatusOf(verdict); }
};

// "12.34 s" for a time of the recording.
std::string momentText(Micros elapsed);

// Text a recording names (its program, a file), as anything may show it: a
// terminal, a log, a verdict. Printable ASCII stays, a backslash is doubled,
// and every other byte is written \xNN, so that what a recording holds is
// only ever printed, never obeyed (an escape sequence, a NUL).
std::string shownText(std::string_view text);

}  // namespace record
