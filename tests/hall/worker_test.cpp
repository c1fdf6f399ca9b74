// The workers: their stop, and what they do with a replay that something
// outside ended (the queue's side of it is in store_test.cpp).
#include "hall/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "hall/digest.h"
#include "hall/submissions.h"
#include "tests/hall/claims.h"
#include "tests/support/tempfolder.h"

namespace {

// The workers' pauses and their wait for the end must end when the flag is
// set, not at the end of their time: a stopping hall waits for them.
TEST(StopFlag, EndsThePausesAndTheWaitUnderWay) {
    hall::StopFlag stop;
    bool paused = false, awaited = false;
    std::thread pausing([&] {
        stop.pause(std::chrono::hours(1));
        paused = true;
    });
    std::thread waiting([&] {
        stop.await();
        awaited = true;
    });
    // The waits are most likely under way by now; either way they end.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stop.isSet());
    stop.set();
    pausing.join();
    waiting.join();
    EXPECT_TRUE(paused);
    EXPECT_TRUE(awaited);
    // Once set, a pause does not sleep at all.
    stop.pause(std::chrono::hours(1));
    EXPECT_TRUE(stop.isSet());
}

// A replay killed or stopped from outside is tried again; one that fails
// so every time is refused as the hall's failure, and the operator is told.
TEST(Worker, TriesAReplayEndedFromOutsideAgainThenTellsTheOperator) {
    TempFolder folder;
    const auto store = hall::openStore("hall.sqlite");
    hall::Queue& queue = store->queue();
    std::mutex mutex;
    std::map<std::string, int> replays;
    hall::WorkerOptions options;
    options.idle = std::chrono::milliseconds(200);
    // "flaky" is killed twice, then replays; "doomed" is killed every time.
    options.verify = [&](const std::string& recording) {
        int n = 0;
        {
            const std::lock_guard lock(mutex);
            n = ++replays[recording];
        }
        hall::Verification v;
        v.verdict = "the replay was killed by signal 9";
        v.hallFault = recording == "doomed" || n < 3;
        if (!v.hallFault) {
            v.accepted = true;
            v.verdict = "the replay matches";
            v.game = {100, 1, 15};
            v.played = "2026-12-17 10:00:00";
            v.runKey = hall::sha256Hex("run " + recording);
        }
        return v;
    };
    const std::int64_t flaky = queue.enqueue("A", as("Ada"), hall::sha256Hex("flaky"), "flaky").submission.id;
    const std::int64_t doomed = queue.enqueue("B", as("Bob"), hall::sha256Hex("doomed"), "doomed").submission.id;

    testing::internal::CaptureStderr();
    hall::StopFlag stop;
    std::thread workers([&] { hall::runWorkers(queue, options, stop); });
    const auto verdict = [&](std::int64_t id) {
        return queue.awaitVerdict(id, std::chrono::seconds(30), std::chrono::milliseconds(100));
    };
    const std::optional<hall::Submission> saved = verdict(flaky);
    const std::optional<hall::Submission> lost = verdict(doomed);
    stop.set();
    workers.join();
    const std::string said = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(saved && lost);
    EXPECT_EQ(saved->state, hall::Submission::State::accepted) << saved->verdict;
    EXPECT_EQ(lost->state, hall::Submission::State::refused);
    EXPECT_TRUE(lost->hallFault);
    EXPECT_EQ(lost->verdict, hall::cannotVerify);
    EXPECT_EQ(replays["flaky"], 3);
    EXPECT_EQ(replays["doomed"], hall::mostAttempts);
    EXPECT_NE(said.find("cannot verify " + hall::sha256Hex("doomed") + " (submission " + std::to_string(doomed) +
                        "): its replay was stopped from outside 3 times"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("cannot verify " + hall::sha256Hex("flaky")), std::string::npos) << said;
}

}  // namespace
