// The loudspeaker's sound: placing tones on the sample clock and rendering
// them as a band-limited square wave.
#include "platform/sound/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {
constexpr double timerHz = 1193182.0;

// The correction of a band-limited step (PolyBLEP) for a rise of 2 at phase 0:
// it spreads the edge over the two samples around it instead of letting its
// harmonics above half the sample rate fold back as audible noise.
double stepCorrection(double phase, double cyclesPerSample) {
    if (phase < cyclesPerSample) {
        const double t = phase / cyclesPerSample;
        return t + t - t * t - 1;
    }
    if (phase > 1 - cyclesPerSample) {
        const double t = (phase - 1) / cyclesPerSample;
        return t * t + t + t + 1;
    }
    return 0;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
}  // namespace

double pcTimerFrequency(double frequencyHz) {
    const double divisor = std::clamp(std::round(timerHz / frequencyHz), 1.0, 65536.0);
    return timerHz / divisor;
}

ToneSynth::ToneSynth(SynthTiming timing)
    : timing_(timing),
      fadeSamples_(std::max(1.0, std::round(fadeSeconds * timing.sampleRate))),
      // Above a sixth of the sample rate even the third harmonic would fold.
      sineAbove_(1.0 / 6),
      silentFrom_(std::min(20000.0 / timing.sampleRate, 0.45)),
      // About 8 Hz: the speaker's coupling passes the lowest tone, not DC.
      dcPole_(std::exp(-2 * std::numbers::pi * 8.0 / timing.sampleRate)),
      gain_(-0.5 / fadeSamples_) {}

std::int64_t ToneSynth::sampleOf(Micros time) const {
    return anchorSample_ + floorDiv((time - anchorMicros_) * timing_.sampleRate + 500'000, 1'000'000);
}

bool ToneSynth::add(const ToneEvent& tone) {
    if (count_ == capacity) return false;
    std::int64_t start = anchored_ ? sampleOf(tone.start) : 0;
    const bool follows = anchored_ && tone.start == lastEndMicros_;
    const bool late = !anchored_ || start < position_;
    const bool early = start > position_ + maxLead() && !follows;
    if (late || early) {
        anchored_ = true;
        lag_ = pendingLag_;
        pendingLag_ = 0;
        anchorMicros_ = tone.start;
        anchorSample_ = std::max(position_ + timing_.leadSamples, lastEndSample_);
        start = anchorSample_;
    } else if (follows) {
        start = keepLead(start);
    }
    const Micros endMicros = tone.start + tone.lengthMicros;
    const std::int64_t end = sampleOf(endMicros);
    lastEndMicros_ = endMicros;
    if (end <= start) return true;  // under half a sample: nothing to hear
    lastEndSample_ = end;
    placed_[(first_ + count_) % capacity] = {pcTimerFrequency(tone.frequencyHz) / timing_.sampleRate, start, end};
    ++count_;
    return true;
}

// A run of tones that follow each other leaves no gap to start afresh in, and
// the device's clock, a little slower or faster than the platform's, would
// slowly carry the run away from the program (the game's clicks can run back
// to back for a whole game). One sample taken from or given to the tone
// before, at a join, brings it back unheard.
std::int64_t ToneSynth::keepLead(std::int64_t start) {
    if (start > position_ + maxLead()) {
        --anchorSample_;  // the tone before is cut a sample short
        return start - 1;
    }
    if (start < position_ + timing_.leadSamples / 2 && count_ > 0) {
        Placed& before = placed_[(first_ + count_ - 1) % capacity];
        if (before.end == start) {
            ++anchorSample_;
            ++before.end;
            return start + 1;
        }
    }
    return start;
}

void ToneSynth::dropFirst() {
    first_ = (first_ + 1) % capacity;
    --count_;
}

// Sound fades in over half a millisecond where it starts after silence, and
// out where a tone ends with nothing straight after it; a tone that follows
// late, after the fade began, brings the sound back at the same gentle rate.
double ToneSynth::gainAt(std::int64_t n) {
    const Placed& now = placed(0);
    const bool followed = count_ > 1 && placed(1).start <= now.end;
    const double target = followed ? 1.0 : std::min(1.0, (static_cast<double>(now.end - n) - 0.5) / fadeSamples_);
    gain_ = std::min(gain_ + 1 / fadeSamples_, target);
    return gain_;
}

double ToneSynth::oscillate(double cyclesPerSample) {
    double value = 0;
    if (cyclesPerSample >= silentFrom_) {
        value = 0;
    } else if (cyclesPerSample > sineAbove_) {
        value = 4 / std::numbers::pi * std::sin(2 * std::numbers::pi * phase_);
    } else {
        const double half = phase_ < 0.5 ? phase_ + 0.5 : phase_ - 0.5;
        value = (phase_ < 0.5 ? 1.0 : -1.0) + stepCorrection(phase_, cyclesPerSample) -
                stepCorrection(half, cyclesPerSample);
    }
    phase_ += cyclesPerSample;
    if (phase_ >= 1) phase_ -= 1;
    return value;
}

float ToneSynth::blockDc(double x) {
    double y = x - dcIn_ + dcPole_ * dcOut_;
    if (x == 0 && std::abs(y) < 1e-7) y = 0;  // settle to true silence
    dcIn_ = x;
    dcOut_ = y;
    return static_cast<float>(y);
}

void ToneSynth::pass(std::int64_t samples) {
    if (count_ != 0 || samples <= 0) return;
    position_ += samples;
    gain_ = -0.5 / fadeSamples_;
    dcIn_ = 0;
    dcOut_ = 0;
}

void ToneSynth::render(float* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, ++position_) {
        const std::int64_t n = position_;
        while (count_ > 0 && (n >= placed(0).end || (count_ > 1 && n >= placed(1).start))) dropFirst();
        double x = 0;
        if (count_ > 0 && n >= placed(0).start) {
            x = amplitude * gainAt(n) * oscillate(placed(0).cyclesPerSample);
        } else {
            gain_ = -0.5 / fadeSamples_;  // the first sample of a fade-in gets half a step
        }
        out[i] = blockDc(x);
    }
}

}  // namespace platform
