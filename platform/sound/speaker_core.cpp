// The speaker's tones, its pull and the decision to close and reopen the
// device around silences.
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
    // A read-modify-write, ordered with the keeping thread's own when it
    // closes the device: either that one sees this tone in the ring, or this
    // one sees that the device is not open.
    if (state_.fetch_or(0) != open) wake_();
}

void SpeakerCore::fill(float* out, std::size_t count) {
    // The device is about to close: the tones that come now wait in the
    // ring for the next open rather than start and be cut off.
    if (state_.load(std::memory_order_acquire) == closing) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    ToneEvent tone;
    while (ring_.pop(tone)) {
        synth_.add(tone);
        ++taken_;
    }
    synth_.render(out, count);
    if (!synth_.idle()) {
        idleSamples_ = 0;
        return;
    }
    finished_.store(taken_);
    const bool wasLongIdle = idleSamples_ >= settings_.idleSamples;
    idleSamples_ += static_cast<std::int64_t>(count);
    if (!wasLongIdle && idleSamples_ >= settings_.idleSamples) wake_();
}

bool SpeakerCore::openAtStart() {
    if (!device_.open()) return false;
    state_.store(open);
    device_.start();
    return true;
}

void SpeakerCore::service() {
    if (state_.load() == open) closeIfIdle();
    if (state_.load() == closed) openForWaitingTones();
}

void SpeakerCore::closeIfIdle() {
    // Under the lock no pull runs: a tone it took since it asked for the
    // close has reset the count, and from `closing` on it takes no more.
    device_.lock();
    const bool idle = idleSamples_ >= settings_.idleSamples;
    if (idle) state_.store(closing);
    device_.unlock();
    if (!idle) return;
    device_.close();
    state_.exchange(closed);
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
    idleSamples_ = 0;
    state_.store(open);
    device_.start();
}

// Without a device the tones are lost, as on a machine without one.
void SpeakerCore::dropWaitingTones() {
    ToneEvent tone;
    while (ring_.pop(tone)) ++taken_;
    if (synth_.idle()) finished_.store(taken_);
}

void SpeakerCore::closeAtEnd() {
    if (state_.load() != closed) device_.close();
    state_.store(closed);
}

}  // namespace platform
