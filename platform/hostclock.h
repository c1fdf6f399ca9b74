// The machine's clocks, read by the front-ends that run on real time.
#pragma once

#include "platform/clock.h"

namespace platform {

// Microseconds of a clock that never goes back and never jumps.
Micros monotonicMicros();

// Sleeps until the monotonic clock reaches the deadline, however a signal
// interrupts it.
void sleepUntilMonotonic(Micros deadline);

// The local date and time of day. A leap second (second 60) reads as the
// last microsecond of second 59, so the time of day never reaches a new day.
WallClock localWallClock();

}  // namespace platform
