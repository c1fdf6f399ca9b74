// The ring between the program's thread and the audio callback.
#include <gtest/gtest.h>

#include <thread>

#include "platform/sound/ring.h"

using platform::SpscRing;

TEST(SpscRing, HoldsItsCapacityAndNoMore) {
    SpscRing<int, 4> ring;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.push(i));
    EXPECT_FALSE(ring.push(4)) << "full: dropped";
    int value = -1;
    // The values 0 to 3 come out in order, so the refused 4 has overwritten none of them.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(ring.pop(value));
        EXPECT_EQ(value, i);
    }
    EXPECT_FALSE(ring.pop(value));
    EXPECT_TRUE(ring.empty());
}

TEST(SpscRing, PassesEveryItemInOrderBetweenTwoThreads) {
    // With 200,000 items through 8 places, the producer cannot run far ahead: a refused push
    // leaves i as it was, and the same value is tried again.
    SpscRing<long, 8> ring;
    constexpr long count = 200'000;
    std::thread producer([&] {
        for (long i = 0; i < count;)
            if (ring.push(i))
                ++i;
            else
                std::this_thread::yield();
    });
    long expected = 0;
    long value = 0;
    while (expected < count) {
        if (!ring.pop(value)) {
            std::this_thread::yield();
            continue;
        }
        // Comparing with a running count catches a lost, repeated or reordered item at once.
        ASSERT_EQ(value, expected);
        ++expected;
    }
    producer.join();
    EXPECT_FALSE(ring.pop(value));
}
