// The loudspeaker's sound, apart from any sound device: tone events in,
// samples out. A square wave at the frequency the PC timer really makes,
// band-limited, its phase carried from tone to tone, with a short fade where
// sound starts or stops and a DC blocker, like the speaker's coupling.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace platform {

// A tone as the program started it, on the platform clock.
struct ToneEvent {
    double frequencyHz = 0;
    Micros start = 0;
    Micros lengthMicros = 0;
};

// The PC timer divides 1193182 Hz by a whole number: 13000 Hz becomes 12969 Hz.
double pcTimerFrequency(double frequencyHz);

// Where tones land in the sample stream. The first tone, and any tone that can
// no longer keep to the clock, starts `leadSamples` after the samples already
// rendered; later ones keep their distance from it on the platform clock, to
// the sample. A tone that would start more than `maxLeadSamples` ahead (the
// device runs slower than the clock) starts anew, unless it follows the
// previous tone without a gap; a run of such tones is kept between half the
// lead and the largest lead a sample at a time.
struct SynthTiming {
    int sampleRate = 48000;
    std::int64_t leadSamples = 0;
    std::int64_t maxLeadSamples = 0;
};

class ToneSynth {
public:
    static constexpr float amplitude = 0.25f;  // a quarter of full scale
    static constexpr double fadeSeconds = 0.0005;

    explicit ToneSynth(SynthTiming timing);

    // Places a tone that the program started; false when too many are waiting
    // (it is dropped).
    bool add(const ToneEvent& tone);
    // Renders the next `count` samples.
    void render(float* out, std::size_t count);
    // The device stood still for `lagSamples` while it was being opened: the
    // next tone that starts afresh sounds that much behind the program, and
    // the tones after it keep their distances from it on the clock instead of
    // being taken for tones too far ahead.
    void allowLag(std::int64_t lagSamples) { pendingLag_ = std::max<std::int64_t>(0, lagSamples); }

    // The device played silence for `samples` without asking for them (its
    // pull slept while nothing sounded): the sample clock moves on by as
    // much, so the tones after keep their distances on the platform clock.
    // Only while idle.
    void pass(std::int64_t samples);

    // How far ahead of the samples rendered a tone that starts at `now`
    // would land; 0 before the first tone.
    std::int64_t aheadOf(Micros now) const { return anchored_ ? sampleOf(now) - position_ : 0; }

    // Samples rendered so far.
    std::int64_t position() const { return position_; }
    // No tone sounding or waiting (the DC blocker may still be settling).
    bool idle() const { return count_ == 0; }

private:
    struct Placed {
        double cyclesPerSample;
        std::int64_t start;  // first sample
        std::int64_t end;    // one past the last
    };
    static constexpr std::size_t capacity = 256;

    std::int64_t sampleOf(Micros time) const;
    std::int64_t keepLead(std::int64_t start);
    std::int64_t maxLead() const { return timing_.maxLeadSamples + lag_; }
    const Placed& placed(std::size_t i) const { return placed_[(first_ + i) % capacity]; }
    void dropFirst();
    double gainAt(std::int64_t n);
    double oscillate(double cyclesPerSample);
    float blockDc(double x);

    SynthTiming timing_;
    double fadeSamples_;
    double sineAbove_;   // cycles per sample above which the band-limited square is its fundamental
    double silentFrom_;  // cycles per sample from which nothing is heard
    double dcPole_;

    std::array<Placed, capacity> placed_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;

    bool anchored_ = false;
    Micros anchorMicros_ = 0;
    std::int64_t anchorSample_ = 0;
    Micros lastEndMicros_ = 0;
    std::int64_t lastEndSample_ = 0;
    std::int64_t pendingLag_ = 0;  // for the next fresh start
    std::int64_t lag_ = 0;         // allowed beyond the largest lead since the last fresh start

    std::int64_t position_ = 0;
    double phase_ = 0.25;  // in cycles, 0 to 1, from the top of the wave; goes on from tone to tone
    double gain_ = 0;
    double dcIn_ = 0;
    double dcOut_ = 0;
};

}  // namespace platform
