// The speaker apart from the sound library. Tones go from the program's thread
// through a lock-free ring to the device's pull, which renders them. An open
// device pulls samples all the time, silence included, so the pull sleeps
// once the last tone's samples are handed over and no tone waits, and the
// next tone wakes it: while nothing sounds the device's thread stands still
// (the device plays silence meanwhile, and the sample clock moves on by the
// time slept). Once the pull has slept for a while the device is closed, and
// it is opened again for the next tone. Opening takes from a few to some tens
// of milliseconds; it happens on a keeping thread of its own, so the program
// never waits.
//
// The first tone after a close sounds whole, late by the time the open took:
// a beep a frame behind its picture is less harm than a beep cut short, and a
// tune keeps its rhythm because the tones after it keep their distances from
// it on the clock.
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
// the keeping thread in between).
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Opens the device without pulling yet; false when it cannot be opened.
    virtual bool open() = 0;
    // Starts the pulls: each calls SpeakerCore::goToSleep, then
    // SpeakerCore::sleep when told to, then SpeakerCore::fill.
    virtual void start() = 0;
    // Stops the pulls and lets the device go; no pull runs once it returns.
    // The pull is awake and does not sleep again when it is called.
    virtual void close() = 0;
};

class SpeakerCore {
public:
    struct Settings {
        SynthTiming timing;
        // How long the pull sleeps, with no tone waiting, before the device closes.
        Micros idleMicros = 0;
        // After an open that failed, tones are dropped unheard for this long
        // before the next attempt.
        Micros retryMicros = 0;
    };

    // `wake` asks for `service` on the keeping thread soon, without waiting;
    // it may be called from the program's thread and from the device's pull.
    // `now` reads a monotonic clock, for the time an open takes and the time
    // the pull slept.
    SpeakerCore(const Settings& settings, SoundDevice& device, std::function<void()> wake, std::function<Micros()> now);

    // The program's thread: queues a tone, wakes the pull when it sleeps, and
    // the keeping thread when the device is not open to take it. Never waits.
    void startTone(const ToneEvent& tone);

    // The device's pull, first: true when the samples of every tone taken
    // have been handed over and none waits; the pull is then asleep and is
    // to call `sleep` before `fill`.
    bool goToSleep();
    // Returns once a tone or the closing of the device wakes the pull.
    void sleep() const;
    // Whether the pull is asleep.
    bool asleep() const { return modeOf(bell_.load()) == sleeping; }
    // The device's pull: the next `count` samples.
    void fill(float* out, std::size_t count);

    // Opens the device when the program starts; false when it cannot.
    bool openAtStart();
    // The keeping thread, when it starts, after each wake and at the time it
    // returned last: closes the device once the pull has slept long enough,
    // and opens it again for tones that wait. Returns when to call it next
    // (once a second at most while the device is open), or `never` when only
    // a wake is to.
    static constexpr Micros never = INT64_MAX;
    Micros service();
    // Closes the device when the program ends (the keeping thread stopped).
    void closeAtEnd();

    // Every tone started has played or been dropped.
    bool drained() const { return finished_.load() == pushed_; }

private:
    enum State { closed, open, closing };
    // The pull's bell: the low bits its mode, the rest a count of its
    // sleeps, so the keeper never takes one sleep for another.
    enum Mode { awake = 0, sleeping = 1, closingMode = 2 };
    static constexpr int modeBits = 3;
    static int modeOf(int bell) { return bell & modeBits; }
    static int withMode(int bell, Mode mode) { return (bell & ~modeBits) | mode; }

    Micros closeIfIdle();
    void ringForClose();
    void openForWaitingTones();
    void dropWaitingTones();

    Settings settings_;
    SoundDevice& device_;
    std::function<void()> wake_;
    std::function<Micros()> now_;

    SpscRing<ToneEvent, 256> ring_;
    ToneSynth synth_;  // the pull's while the device is open, the keeping thread's while it is closed
    std::atomic<int> state_{closed};
    std::atomic<int> bell_{awake};
    std::atomic<Micros> asleepSince_{0};      // the pull's, stored before it sleeps
    bool handedOver_ = true;                  // the pull's: the synthesiser was idle after the last render
    bool slept_ = false;                      // the pull's: it slept since the last render
    bool woke_ = false;                       // the pull's: the next render is the first since a sleep or an open
    Micros wokeAt_ = 0;                       // the pull's: when it last woke or the device opened
    std::int64_t wokeAtSample_ = 0;           // and the sample clock then
    std::uint64_t pushed_ = 0;                // the program's thread
    std::uint64_t taken_ = 0;                 // whoever consumes the ring
    std::atomic<std::uint64_t> finished_{0};  // tones taken, stored when all have played
    bool failed_ = false;                     // the keeping thread's: the last open failed
    Micros retryAt_ = 0;
};

}  // namespace platform
