// The waits on the hall's queue: each ends on its own events (work queued,
// its submission's verdict, a miss of the database's notifications) or at
// its time, and an event between taking the ticket and waiting still ends it.
#include "hall/wakeups.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Clock = hall::Wakeups::Clock;

// A wait that no event ends returns false after this.
Clock::time_point soon() { return Clock::now() + std::chrono::milliseconds(20); }

TEST(Wakeups, AVerdictEndsTheWaitsForItsSubmissionOnly) {
    hall::Wakeups wakeups;
    hall::Wakeups::Watch watch(wakeups, 7);
    wakeups.verdict(8);
    EXPECT_FALSE(watch.wait(soon())) << "another submission's verdict";
    wakeups.work();
    EXPECT_FALSE(watch.wait(soon())) << "work queued";
    wakeups.verdict(7);
    EXPECT_TRUE(watch.wait(soon())) << "stored before the wait began";
    EXPECT_FALSE(watch.wait(soon())) << "one verdict ends one wait";
    wakeups.missed();
    EXPECT_TRUE(watch.wait(soon())) << "missed notifications";

    // A verdict before the watch began is found by its first look at the
    // database, not by its wait.
    wakeups.verdict(9);
    hall::Wakeups::Watch later(wakeups, 9);
    EXPECT_FALSE(later.wait(soon()));
}

TEST(Wakeups, WorkEndsTheWaitsForWorkTakenBefore) {
    hall::Wakeups wakeups;
    std::uint64_t seen = wakeups.workSeen();
    wakeups.verdict(1);
    EXPECT_FALSE(wakeups.awaitWork(seen, soon())) << "a verdict";
    wakeups.work();
    EXPECT_TRUE(wakeups.awaitWork(seen, soon())) << "queued after the ticket";
    seen = wakeups.workSeen();
    EXPECT_FALSE(wakeups.awaitWork(seen, soon())) << "queued before the ticket";
    wakeups.missed();
    EXPECT_TRUE(wakeups.awaitWork(seen, soon())) << "missed notifications";
    wakeups.stopWork();
    EXPECT_TRUE(wakeups.awaitWork(wakeups.workSeen(), Clock::now() + std::chrono::hours(1)))
        << "stopping ends the waits, later ones too";
}

// A wait under way in another thread ends when the event comes.
TEST(Wakeups, AnEventWakesAWaitUnderWay) {
    hall::Wakeups wakeups;
    hall::Wakeups::Watch watch(wakeups, 3);
    const std::uint64_t seen = wakeups.workSeen();
    bool verdict = false, work = false;
    std::thread waiting([&] {
        const Clock::time_point minute = Clock::now() + std::chrono::minutes(1);
        verdict = watch.wait(minute);
        work = wakeups.awaitWork(seen, minute);
    });
    // The waits are most likely under way by now; either way they end.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wakeups.verdict(3);
    wakeups.work();
    waiting.join();
    EXPECT_TRUE(verdict);
    EXPECT_TRUE(work);
}

}  // namespace
