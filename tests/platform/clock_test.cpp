// The clock in ticks and its texts.
#include <gtest/gtest.h>

#include "platform/clock.h"

using platform::Micros;

namespace {
// Counts whole hundredths of a second, each 10,000 microseconds, so at(0, 0, 1) is 1,000,000. The
// LL constants keep the sum in 64 bits, since one day is already 86,400,000,000. Hours may pass 23
// when the value is a length of time, as in at(72, 0, 0).
Micros at(int h, int m, int s, int hundredths = 0) { return ((h * 3600LL + m * 60LL + s) * 100 + hundredths) * 10'000; }
}  // namespace

TEST(Clock, TimeTextRoundsToTheSecondAndCarriesWithoutWrapping) {
    struct Case {
        Micros time;
        const char* text;
    };
    // Pairs on either side of the half second: 49 hundredths stay, 50 go up. The last moment of
    // the day becomes 24:00:00, not 00:00:00.
    const Case cases[] = {
        {at(0, 0, 0), "00:00:00"},        {at(9, 5, 7, 49), "09:05:07"},    {at(9, 5, 7, 50), "09:05:08"},
        {at(12, 59, 59, 50), "13:00:00"}, {at(23, 59, 59, 49), "23:59:59"}, {at(23, 59, 59, 50), "24:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::timeTextOf(c.time), c.text);
}

TEST(Clock, DateText) {
    // Month first, then day, both padded to two digits.
    EXPECT_EQ(platform::dateTextOf({1994, 3, 5, 0}), "03-05-1994");
    EXPECT_EQ(platform::dateTextOf({2026, 12, 16, 0}), "12-16-2026");
}

TEST(Clock, SecondsSinceMidnightMovesInWholeTicks) {
    // One tick is 54.9 ms: times inside one tick read the same.
    EXPECT_EQ(platform::secondsSinceMidnightAt(0), 0.0f);
    // One tick is 54,925 microseconds, so 54,000 is still tick 0 and 55,000 is tick 1, which reads
    // as 0.05.
    EXPECT_EQ(platform::secondsSinceMidnightAt(54'000), 0.0f);
    EXPECT_FLOAT_EQ(platform::secondsSinceMidnightAt(55'000), 0.05f);
    EXPECT_EQ(platform::secondsSinceMidnightAt(at(10, 0, 0)), platform::secondsSinceMidnightAt(at(10, 0, 0) + 20'000));
    const float noon = platform::secondsSinceMidnightAt(at(12, 0, 0));
    // The reading may lag behind noon by up to a tick, but may not run ahead of it.
    EXPECT_NEAR(noon, 43200.0f, 0.06f);
    EXPECT_LE(noon, 43200.0f);
    EXPECT_LT(platform::secondsSinceMidnightAt(at(23, 59, 59, 99)), 86400.0f);
}

TEST(Clock, WaitTicks) {
    // At about 18.2 ticks a second, 3 seconds are 54.6 ticks and round to 55, while 1 second
    // rounds down to 18.
    EXPECT_EQ(platform::waitTicks(10), 182);
    EXPECT_EQ(platform::waitTicks(1), 18);
    EXPECT_EQ(platform::waitTicks(3), 55);
    EXPECT_EQ(platform::ticksToMicros(1), 54925);
    EXPECT_EQ(platform::ticksToMicros(0.1), 5493);
}

TEST(Clock, AdvancedCarriesIntoTheDateBothWays) {
    struct Case {
        platform::WallClock start;
        Micros elapsed;
        platform::WallClock expected;
    };
    // Covers a year's end in both directions, a leap day, several days at once, and one
    // microsecond back from 1 March.
    const Case cases[] = {
        {{2026, 12, 16, at(10, 0, 0)}, at(1, 0, 0), {2026, 12, 16, at(11, 0, 0)}},
        {{2026, 12, 31, at(23, 59, 40)}, at(0, 0, 30), {2027, 1, 1, at(0, 0, 10)}},
        {{2028, 2, 28, at(12, 0, 0)}, at(24, 0, 0), {2028, 2, 29, at(12, 0, 0)}},
        {{2027, 1, 1, at(0, 30, 0)}, -at(1, 0, 0), {2026, 12, 31, at(23, 30, 0)}},
        {{2026, 3, 1, 0}, -1, {2026, 2, 28, at(23, 59, 59) + 999'999}},
        {{2026, 12, 16, at(10, 0, 0)}, at(72, 0, 0), {2026, 12, 19, at(10, 0, 0)}},
    };
    for (const Case& c : cases) {
        const platform::WallClock got = platform::advanced(c.start, c.elapsed);
        EXPECT_EQ(platform::dateTextOf(got), platform::dateTextOf(c.expected)) << c.elapsed;
        EXPECT_EQ(got.sinceMidnight, c.expected.sinceMidnight) << c.elapsed;
    }
}
