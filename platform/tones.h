// The loudspeaker's tone queue: a call waits until the tone of the previous
// call has ended, starts its own and returns at once, so a run of calls plays
// back to back. The samples go to an audio sink; the timing is the platform
// clock's alone, so it holds on machines without a sound device.
#pragma once

#include "platform/clock.h"

namespace platform {

// Where tones go to be heard. Called on the program's thread; must not block.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // A square wave of frequencyHz starts at platform time start and lasts
    // lengthMicros; the next tone may follow it at once.
    virtual void startTone(double frequencyHz, Micros start, Micros lengthMicros) = 0;
};

class NullSink final : public AudioSink {
public:
    void startTone(double, Micros, Micros) override {}
};

class ToneQueue {
public:
    // The time the program must wait until before the next tone may start.
    Micros busyUntil() const { return end_; }
    // Starts a tone for a call made at `calledAt` that waited until `now`: a
    // call that had to wait starts its tone where the previous one ended, so
    // a run stays back to back however late the sleep woke; a call that came
    // after the previous tone had ended starts it now. Returns its start.
    Micros start(Micros calledAt, Micros now, Micros lengthMicros);

private:
    Micros end_ = 0;
};

}  // namespace platform
