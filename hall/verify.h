// What a recording proves, found by replaying it in a child process shut in
// a sandbox (hall/sandbox.h): never what its sender says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hall/sandbox.h"

namespace hall {

// Recordings larger than this are refused unread, in these words.
inline constexpr std::size_t largestRecording = 1 << 20;
inline constexpr const char* tooLargeWords = "a recording is at most 1 MiB (1,048,576 bytes)";

// The game an accepted recording is ranked by: the best of its games that
// ran out their time.
struct RankedGame {
    std::int64_t score = 0;
    int minutes = 0;  // 1-15
    int speed = 0;    // 1 slowest .. 15 fastest
};

struct Verification {
    bool accepted = false;
    std::string verdict;  // one line: the replay's own words
    RankedGame game;
    std::string played;  // the run's recorded start, "2026-12-16 10:00:00"
    std::string runKey;  // the same for the same run, however it was compressed
    // The ranked game's play (see playOf): the same for the same game
    // however its input was timed or its files written.
    std::string play;
    std::string version;  // of the program that verified it
    // The replay was ended by something it did not bring on itself (killed
    // or stopped from outside, the machine out of memory): no verdict on the
    // recording, which is verified again.
    bool hallFault = false;
    std::int64_t cpuMilliseconds = 0;   // the replay's, in its child process
    std::int64_t wallMicroseconds = 0;  // the replay's, by the clock on the wall (set by the worker)
};

// Replays `bytes` in a child process running `program` (replayProgram())
// with `limits`, and waits at most `wallSeconds`. The first call makes the
// replays' empty folder (emptyReplayFolder) in `scratch`.
Verification verifyInChild(const std::string& program, const std::string& scratch, const std::string& bytes,
                           const Limits& limits, int wallSeconds);

// The child's side: reads the recording on standard input, shuts itself in,
// replays with its data files in memory, and writes the verification as JSON on
// standard output. Returns the exit status.
int replayChildMain();

// The replay's own program, varmix-replay, in the folder of this program's
// own file: never looked up on the PATH, which is the caller's.
std::string replayProgram();

}  // namespace hall
