// The speaker's tones, its pull and its sleeps, and the decision to close and
// reopen the device around silences.
#include "platform/sound/speaker_core.h"

#include <algorithm>
#include <utility>

namespace platform {

SpeakerCore::SpeakerCore(const Settings& settings, SoundDevice& device, std::function<void()> wake,
                         std::function<Micros()> now)
    : settings_(settings), device_(device), wake_(std::move(wake)), now_(std::move(now)), synth_(settings.timing) {}

void SpeakerCore::startTone(const ToneEvent& tone) {
    if (!ring_.push(tone)) return;
    ++pushed_;
    // A read-modify-write, ordered with the pull's own as it goes to sleep:
    // either it sees this tone in the ring, or this one sees that it sleeps.
    int bell = bell_.fetch_or(0);
    while (modeOf(bell) == sleeping) {
        if (bell_.compare_exchange_weak(bell, withMode(bell, awake))) {
            bell_.notify_one();
            break;
        }
    }
    // A read-modify-write, ordered with the keeping thread's own when it
    // closes the device: either that one sees this tone in the ring, or this
    // one sees that the device is not open.
    if (state_.fetch_or(0) != open) wake_();
}

bool SpeakerCore::goToSleep() {
    if (!handedOver_) return false;
    int bell = bell_.load();
    if (modeOf(bell) != awake) return false;
    asleepSince_.store(now_());
    // A new count of sleeps: the keeper's look at the last one does not hold.
    const int asleep = withMode(bell + modeBits + 1, sleeping);
    if (!bell_.compare_exchange_strong(bell, asleep)) return false;  // the device closes
    if (!ring_.empty()) {
        int expected = asleep;
        bell_.compare_exchange_strong(expected, withMode(asleep, awake));
        return false;
    }
    slept_ = true;
    woke_ = true;
    return true;
}

void SpeakerCore::sleep() const {
    const int bell = bell_.load();
    if (modeOf(bell) == sleeping) bell_.wait(bell);
}

void SpeakerCore::fill(float* out, std::size_t count) {
    // The device is about to close: the tones that come now wait in the
    // ring for the next open rather than start and be cut off.
    if (modeOf(bell_.load()) == closingMode || state_.load(std::memory_order_acquire) == closing) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    if (std::exchange(woke_, false)) {
        // Since the last wake the device has played that many samples of
        // the platform clock's time, silence after the rendered ones: from
        // one wake to the next, not from the sleep, so a device a little
        // slower than the clock does not carry the tones away across sleeps.
        const Micros now = now_();
        if (slept_) {
            synth_.pass(wokeAtSample_ + (now - wokeAt_) * settings_.timing.sampleRate / 1'000'000 - synth_.position());
            // A tone placed by a slow open or a late pull sounds further
            // behind the program than the lead: each wake takes a quarter
            // of a millisecond of that back, too little to hear in a rest.
            synth_.pass(std::min<std::int64_t>(settings_.timing.sampleRate / 4000,
                                               synth_.aheadOf(now) - settings_.timing.leadSamples));
        }
        slept_ = false;
        wokeAt_ = now;
        wokeAtSample_ = synth_.position();
    }
    ToneEvent tone;
    while (ring_.pop(tone)) {
        synth_.add(tone);
        ++taken_;
    }
    synth_.render(out, count);
    handedOver_ = synth_.idle();
    if (handedOver_) finished_.store(taken_);
}

bool SpeakerCore::openAtStart() {
    if (!device_.open()) return false;
    bell_.store(withMode(bell_.load(), awake));
    woke_ = true;
    state_.store(open);
    device_.start();
    return true;
}

Micros SpeakerCore::service() {
    if (state_.load() == open) {
        const Micros next = closeIfIdle();
        if (state_.load() == open) return next;
    }
    openForWaitingTones();
    return state_.load() == open ? now_() + settings_.idleMicros : never;
}

Micros SpeakerCore::closeIfIdle() {
    for (;;) {
        int bell = bell_.load();
        const Micros now = now_();
        // The pull sleeps a second from now at the soonest: a look once a
        // second while it works, and one when its sleep has lasted.
        if (modeOf(bell) != sleeping) return now + settings_.idleMicros;
        const Micros closeAt = asleepSince_.load() + settings_.idleMicros;
        if (now < closeAt) return closeAt;
        // Only the sleep that was looked at: a tone that woke the pull since
        // keeps the device open.
        if (!bell_.compare_exchange_strong(bell, withMode(bell, closingMode))) continue;
        bell_.notify_one();
        state_.store(closing);
        device_.close();
        state_.exchange(closed);
        return never;
    }
}

void SpeakerCore::openForWaitingTones() {
    if (ring_.empty()) return;
    const Micros began = now_();
    if (failed_ && began < retryAt_) {
        dropWaitingTones();
        return;
    }
    failed_ = !device_.open();
    if (failed_) {
        retryAt_ = now_() + settings_.retryMicros;
        dropWaitingTones();
        return;
    }
    const Micros took = now_() - began;
    synth_.allowLag(took * settings_.timing.sampleRate / 1'000'000);
    handedOver_ = synth_.idle();
    slept_ = false;
    woke_ = true;
    bell_.store(withMode(bell_.load(), awake));
    state_.store(open);
    device_.start();
}

// Without a device the tones are lost, as on a machine without one.
void SpeakerCore::dropWaitingTones() {
    ToneEvent tone;
    while (ring_.pop(tone)) ++taken_;
    if (synth_.idle()) finished_.store(taken_);
}

void SpeakerCore::ringForClose() {
    int bell = bell_.load();
    while (!bell_.compare_exchange_weak(bell, withMode(bell, closingMode))) {
    }
    bell_.notify_one();
}

void SpeakerCore::closeAtEnd() {
    if (state_.load() != closed) {
        ringForClose();
        state_.store(closing);
        device_.close();
    }
    state_.store(closed);
}

}  // namespace platform
