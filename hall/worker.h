// Verification workers: threads that take pending submissions from the
// database's queue, replay each in its limited child process, and store the
// verdict. Any number of them, in any number of processes on any machines,
// may share one queue.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "hall/store.h"

namespace hall {

// The folder a process's replays run in, one of its own in the temporary
// folder, locked while the process lives. A process killed outright leaves
// its folder behind: the next one to start removes every such folder whose
// lock it can take.
class ScratchRoot {
public:
    ScratchRoot();
    ~ScratchRoot();
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int lock_ = -1;
};

struct WorkerOptions {
    int jobs = 1;                          // replays at once
    std::chrono::seconds lease{30};        // a submission taken and not finished this long is taken again
    std::chrono::milliseconds idle{5000};  // the longest wait for word of work before looking again
    // What a recording proves; a replay in the limited child process unless
    // another is given (the tests' replays that fail on demand).
    std::function<Verification(const std::string& recording)> verify;
};

// Set once, from any thread, to end the workers: every wait on it ends
// then, without looking at it from time to time.
class StopFlag {
public:
    void set();
    bool isSet() const { return set_; }
    // Sleeps `wait`, or less when the flag is set meanwhile.
    void pause(std::chrono::milliseconds wait) const;
    // Sleeps until the flag is set.
    void await() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::atomic<bool> set_{false};
};

// The longest a replay may take; a lease shorter than this lets a slow
// replay be taken again while it runs (its verdict is still stored once).
inline constexpr int replaySeconds = 10;

// Runs `options.jobs` workers on `queue` until `stop` is set; each finishes
// the replay under way first.
void runWorkers(Queue& queue, const WorkerOptions& options, const StopFlag& stop);

}  // namespace hall
