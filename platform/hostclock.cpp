// The machine's clocks.
#include "platform/hostclock.h"

#include <cerrno>
#include <ctime>

namespace platform {

// Reads the system clocks as microsecond counts and sleeps on the monotonic one, so a sleep
// deadline must be a monotonic time.
Micros monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<Micros>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

void sleepUntilMonotonic(Micros deadline) {
    const timespec at{static_cast<time_t>(deadline / 1'000'000), static_cast<long>(deadline % 1'000'000) * 1000};
    // The deadline is absolute, so sleeping again after a signal does not lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

WallClock localWallClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    WallClock clock;
    // The C library counts years from 1900 and months from 0.
    clock.year = local.tm_year + 1900;
    clock.month = local.tm_mon + 1;
    clock.day = local.tm_mday;
    Micros fraction = now.tv_nsec / 1000;
    if (local.tm_sec > 59) {
        local.tm_sec = 59;
        fraction = 999'999;
    }
    // The largest result is 86,399,999,999.
    clock.sinceMidnight = ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1'000'000 + fraction;
    return clock;
}

}  // namespace platform
