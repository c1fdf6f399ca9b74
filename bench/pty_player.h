// A program run in an 80 x 25 pseudo-terminal, with the bench playing the
// terminal's part: it answers the program's queries, keeps a model of the
// screen, clicks with SGR mouse reports and times VARMIX's steps. A second
// program (the reference sleeper) may run in a pseudo-terminal of its own and
// be read in the same loop, so that both are timed the same way.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "terminal_model.h"

namespace bench {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);

// A program in a pseudo-terminal of its own; ended and reaped on destruction.
class PtyProcess {
public:
    PtyProcess(const std::vector<std::string>& command, const std::filesystem::path& folder, int columns, int rows);
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return pid_; }
    int master() const { return master_; }
    Clock::time_point started() const { return started_; }
    void closeMaster();

private:
    pid_t pid_ = -1;
    int master_ = -1;
    Clock::time_point started_;
};

// The reference sleeper's steps as the bench sees them arrive.
struct ReferenceSteps {
    PtyProcess* process = nullptr;
    std::vector<double> intervals;
    double lastStep = 0;
};

class Player {
public:
    Player(const std::string& program, const std::filesystem::path& folder);

    // Reads what the program writes for up to `seconds`, answering its
    // queries, and the reference sleeper's output if one is followed; with
    // `untilProgramOutput`, only until the program has written something.
    void pump(double seconds, bool untilProgramOutput = false);
    // Pumps until the text stands at (row, column); prints the screen if it
    // does not come within `seconds`.
    bool waitFor(int row, int column, const std::string& text, double seconds = 10);
    bool shows(int row, int column, const std::string& text) const;

    void send(const std::string& bytes);
    void click(int row, int column);
    void follow(ReferenceSteps* reference) { reference_ = reference; }

    pid_t pid() const { return process_.pid(); }
    Clock::time_point started() const { return process_.started(); }
    std::size_t bytesRead() const { return bytesRead_; }
    // Steps seen (every change of where VARMIX stands) and the intervals
    // between steps within a run.
    std::size_t steps() const { return steps_; }
    const std::vector<double>& intervals() const { return intervals_; }
    void clearSteps();

private:
    std::size_t rowOffset(int row, int column) const;
    void answer(std::string_view bytes);
    void observe(double now);
    void readReference(double now);

    termmodel::TerminalModel model_;
    PtyProcess process_;
    ReferenceSteps* reference_ = nullptr;
    std::size_t bytesRead_ = 0;
    bool ended_ = false;
    int lastRow_ = 0;
    int lastColumn_ = 0;
    double lastStep_ = 0;
    bool lastWasStep_ = false;
    std::size_t steps_ = 0;
    std::vector<double> intervals_;
    Clock::time_point epoch_ = Clock::now();
};

}  // namespace bench
