// The clock in timer ticks and its texts.
#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace platform {

WallClock advanced(const WallClock& start, Micros elapsed) {
    using namespace std::chrono;
    const Micros total = start.sinceMidnight + elapsed;
    // Whole days, rounded down, so that the time of day is never negative.
    Micros days = total / microsPerDay;
    if (total % microsPerDay < 0) --days;
    const year_month_day date{sys_days{year{start.year} / start.month / start.day} +
                              std::chrono::days{static_cast<int>(days)}};
    WallClock clock;
    clock.year = static_cast<int>(date.year());
    clock.month = static_cast<int>(static_cast<unsigned>(date.month()));
    clock.day = static_cast<int>(static_cast<unsigned>(date.day()));
    clock.sinceMidnight = total - days * microsPerDay;
    return clock;
}

Micros ticksToMicros(double ticks) { return static_cast<Micros>(std::llround(ticks * 1e6 / ticksPerSecond)); }

float secondsSinceMidnightAt(Micros sinceMidnight) {
    const auto ticks = static_cast<long long>(std::floor(static_cast<double>(sinceMidnight) * ticksPerSecond / 1e6));
    const double seconds = static_cast<double>(ticks) / ticksPerSecond;
    return static_cast<float>(std::floor(seconds * 100.0) / 100.0);
}

std::string dateTextOf(const WallClock& clock) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", clock.month % 100, clock.day % 100, clock.year % 10000);
    return text;
}

// Seconds to the nearest (hundredths of 50 and more count up), carried into
// the minutes and hours without wrapping: 23:59:59.50 reads 24:00:00.
std::string timeTextOf(Micros sinceMidnight) {
    const long long hundredths = sinceMidnight / 10'000;
    const long long seconds = (hundredths + 50) / 100;
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600 % 100, seconds / 60 % 60, seconds % 60);
    return text;
}

Micros untilClockChange(Micros sinceMidnight) {
    const auto tick = static_cast<long long>(std::floor(static_cast<double>(sinceMidnight) * ticksPerSecond / 1e6));
    auto nextTick = static_cast<Micros>(std::ceil(static_cast<double>(tick + 1) * 1e6 / ticksPerSecond));
    while (std::floor(static_cast<double>(nextTick) * ticksPerSecond / 1e6) <= static_cast<double>(tick)) ++nextTick;
    // The time text rounds to the nearest second: it turns at every half second.
    const Micros nextHalf = (sinceMidnight / 10'000 + 50) / 100 * 1'000'000 + 500'000;
    const Micros next = std::min({nextTick, nextHalf, microsPerDay});
    return std::max<Micros>(next - sinceMidnight, 1);
}

int waitTicks(int seconds) { return 18 * seconds + static_cast<int>(std::lround(seconds / 5.0)); }

}  // namespace platform
