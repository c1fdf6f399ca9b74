// Recording and replaying as the command line of either program asks:
//   --record FILE       record this run into FILE (never replacing a file)
//   --recordings DIR    record this run into DIR, named by date and score
//   --replay FILE       play FILE again at real speed; --speed N for N times it
// Each front-end's entry opens a CommandLineRun before it takes the screen, runs the
// program through it, and says its closing message once the screen is back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/frontend_main.h"
#include "platform/record/format.h"
#include "platform/tones.h"

namespace record {

struct CommandLine {
    enum class Mode { play, record, keep, replay };
    Mode mode = Mode::play;
    std::string path;  // the recording, or the folder of kept recordings
    double speed = 1;
};

// Nothing, with a one-line reason, for a command line it does not take.
std::optional<CommandLine> parseCommandLine(int argc, char** argv, std::string& problem);

// What a replay ended with: its verdict (the recorded time it applies at, and
// what it needs to be told), and what the replay left.
struct ReplayResult : Outcome {
    std::optional<int> programStatus;    // the program's exit status, when it ended as recorded
    Micros elapsed = 0;                  // recorded time played
    std::optional<std::int64_t> score;   // the program's score at the end, for one that keeps one
    std::vector<DataFileAtStart> files;  // the data files as the replay left them
};

// Why `header` cannot be replayed by `program`, or nothing.
std::optional<Outcome> unfitFor(const Program& program, const Header& header);

// Replays with a data folder in memory (platform/datafolder.h) that holds
// the recording's data files, so the player's own files are never read or
// changed and the replay touches no disk; `speed` as Replayer.
ReplayResult replayInMemory(const Program& program, Reader& reader, platform::FrontEnd& display,
                            platform::AudioSink& audio, std::optional<double> speed);

// Reads the recording at `path` and replays it as above with the one of
// `programs` that made it; every way it can end is a verdict.
ReplayResult replayFile(const std::vector<Program>& programs, const std::string& path, platform::FrontEnd& display,
                        platform::AudioSink& audio, std::optional<double> speed);

class CommandLineRun {
public:
    // Reads the command line and opens the recording. On a problem returns
    // nothing, with the message and the exit status to end with.
    static std::unique_ptr<CommandLineRun> open(const Program& program, int argc, char** argv, std::string& problem,
                                                int& exitStatus);
    ~CommandLineRun();

    // Runs the program on the front-end and sound as the command line asked.
    int run(platform::FrontEnd& frontEnd, platform::AudioSink& audio);
    // What to say on standard error once the screen is given back (the end of
    // a replay, a recording that could not be written to the end), or empty.
    const std::string& closingMessage() const { return message_; }

private:
    CommandLineRun(const Program& program, CommandLine commandLine);
    void keepNamedByScore();

    const Program& program_;
    CommandLine commandLine_;
    std::unique_ptr<Writer> writer_;
    std::optional<Reader> reader_;
    std::string recordingPath_;
    std::string message_;
};

}  // namespace record
