// The speaker apart from the sound library. Tones go from the program's thread
// through a lock-free ring to the device's pull, which renders them. An open
// device pulls samples all the time, silence included, so once no tone has
// sounded or waited for a while the device is closed, and it is opened again
// for the next tone. Opening takes from a few to some tens of milliseconds;
// it happens on a keeping thread of its own, so the program never waits.
//
// The first tone after such a silence sounds whole, late by the time the open
// took: a beep a frame behind its picture is less harm than a beep cut short,
// and a tune keeps its rhythm because the tones after it keep their distances
// from it on the clock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/sound/ring.h"
#include "platform/sound/synth.h"

namespace platform {

// The sound device as the speaker drives it: `open`, `start` and `close` are
// called from one thread at a time (the program's at the start and the end,
// the keeping thread in between); `lock` and `unlock` from the keeping thread.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Opens the device without pulling yet; false when it cannot be opened.
    virtual bool open() = 0;
    // Starts the pulls, each a call of SpeakerCore::fill.
    virtual void start() = 0;
    // Stops the pulls and lets the device go; no pull runs once it returns.
    virtual void close() = 0;
    // No pull runs between the two.
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

class SpeakerCore {
public:
    struct Settings {
        SynthTiming timing;
        // Samples of silence, with no tone waiting, after which the device closes.
        std::int64_t idleSamples = 0;
        // After an open that failed, tones are dropped unheard for this long
        // before the next attempt.
        Micros retryMicros = 0;
    };

    // `wake` asks for `service` on the keeping thread soon, without waiting;
    // it may be called from the program's thread and from the device's pull.
    // `now` reads a monotonic clock, for the time an open takes.
    SpeakerCore(const Settings& settings, SoundDevice& device, std::function<void()> wake, std::function<Micros()> now);

    // The program's thread: queues a tone, and wakes the keeping thread when
    // the device is not open to take it. Never waits.
    void startTone(const ToneEvent& tone);

    // The device's pull: the next `count` samples.
    void fill(float* out, std::size_t count);

    // Opens the device when the program starts; false when it cannot.
    bool openAtStart();
    // The keeping thread, after each wake: closes the device once it has
    // idled long enough, and opens it again for tones that wait.
    void service();
    // Closes the device when the program ends (the keeping thread stopped).
    void closeAtEnd();

    // Every tone started has played or been dropped.
    bool drained() const { return finished_.load() == pushed_; }

private:
    enum State { closed, open, closing };

    void closeIfIdle();
    void openForWaitingTones();
    void dropWaitingTones();

    Settings settings_;
    SoundDevice& device_;
    std::function<void()> wake_;
    std::function<Micros()> now_;

    SpscRing<ToneEvent, 256> ring_;
    ToneSynth synth_;  // the pull's while the device is open, the keeping thread's while it is closed
    std::atomic<int> state_{closed};
    std::int64_t idleSamples_ = 0;            // the pull's; read by the keeping thread under the device's lock
    std::uint64_t pushed_ = 0;                // the program's thread
    std::uint64_t taken_ = 0;                 // whoever consumes the ring
    std::atomic<std::uint64_t> finished_{0};  // tones taken, stored when all have played
    bool failed_ = false;                     // the keeping thread's: the last open failed
    Micros retryAt_ = 0;
};

}  // namespace platform
