// The clock of the PC: the time of day in whole timer ticks, the date and
// time texts, and tick lengths.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using Micros = std::int64_t;

// The PC timer ticks 1193182 / 65536 times a second, about 18.2.
inline constexpr double ticksPerSecond = 1193182.0 / 65536.0;
inline constexpr Micros microsPerDay = 86'400'000'000LL;

struct WallClock {
    int year = 2000;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    Micros sinceMidnight = 0;
};

// The date and time of day `elapsed` microseconds after `start` (which may
// be negative), across midnights and month and year ends.
WallClock advanced(const WallClock& start, Micros elapsed);

Micros ticksToMicros(double ticks);
// The time of day in seconds as the tick counter shows it: whole ticks only,
// with hundredths.
float secondsSinceMidnightAt(Micros sinceMidnight);
std::string dateTextOf(const WallClock& clock);
std::string timeTextOf(Micros sinceMidnight);
// waitSeconds(n) lasts 18 x n ticks plus n / 5 rounded to whole ticks.
int waitTicks(int seconds);
// How long from `sinceMidnight` until the time of day as the program reads it
// (whole ticks, the time text's rounded seconds, the date at midnight) can
// read differently.
Micros untilClockChange(Micros sinceMidnight);

}  // namespace platform
