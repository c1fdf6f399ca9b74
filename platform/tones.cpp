// The tone queue's timing.
#include "platform/tones.h"

namespace platform {

// A program that waited for the previous tone starts its next one where that
// one ended, so runs of tones stay back to back however late the sleep woke;
// a program that came back later starts it now.
Micros ToneQueue::start(Micros now, Micros lengthMicros) {
    constexpr Micros slack = 2'000;
    Micros begin = now;
    if (any_ && now >= end_ && now - end_ <= slack) begin = end_;
    any_ = true;
    end_ = begin + lengthMicros;
    return begin;
}

}  // namespace platform
