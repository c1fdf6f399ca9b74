// Where a process's waits on the queue of submissions meet the events that
// end them: work queued, and a submission's verdict stored, by this process
// or, told by the database, by any other. A wait takes its ticket before it
// looks at the database, so an event between the look and the wait still
// ends it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace hall {

class Wakeups {
public:
    using Clock = std::chrono::steady_clock;

    // Work was queued.
    void work();
    // Submission `id`'s verdict was stored.
    void verdict(std::int64_t id);
    // Events may have been missed (the database was out of reach): every
    // wait ends, to look again.
    void missed();
    // The workers are stopping: their waits end now, and later ones at once.
    void stopWork();

    // The ticket of a wait for work.
    std::uint64_t workSeen();
    // Until work is queued after `seen` (or a miss, or stopWork), or
    // `until`; false when `until` came first.
    bool awaitWork(std::uint64_t seen, Clock::time_point until);

    // A wait for one submission's verdict, from its making on.
    class Watch {
    public:
        Watch(Wakeups& wakeups, std::int64_t id);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        // Until the verdict (or a miss) since the watch began or since the
        // last wait, or `until`; false when `until` came first.
        bool wait(Clock::time_point until);

    private:
        Wakeups& wakeups_;
        std::int64_t id_;
        std::uint64_t seen_;
    };

private:
    struct Watched {
        int watches = 0;
        std::uint64_t verdicts = 0;
    };
    std::uint64_t seenLocked(std::int64_t id) const;

    std::mutex mutex_;
    std::condition_variable workCv_, verdictCv_;
    std::uint64_t work_ = 0;
    std::uint64_t misses_ = 0;
    bool stopped_ = false;
    std::map<std::int64_t, Watched> watched_;
};

}  // namespace hall
