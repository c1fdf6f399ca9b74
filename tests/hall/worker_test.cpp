#include "hall/worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

}  // namespace
