// The tone queue's timing.
#include "platform/tones.h"

namespace platform {

Micros ToneQueue::start(Micros calledAt, Micros now, Micros lengthMicros) {
    const Micros begin = calledAt < end_ ? end_ : now;
    end_ = begin + lengthMicros;
    return begin;
}

}  // namespace platform
