// The loudspeaker's sound on rendered buffers: frequencies as the PC timer
// makes them, lengths to the sample, joins without gaps or pops, fades,
// band limits, silence, and where tones land against the platform clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis.h"
#include "platform/sound/synth.h"
#include "tones.h"

using platform::ToneEvent;
using platform::ToneSynth;
using soundcheck::FoundTone;
using soundcheck::Note;
using soundcheck::rate;

namespace {
constexpr std::size_t before = 4800;  // 0.1 s of silence ahead of the tones
constexpr double fade = 24;           // half a millisecond, in samples
constexpr std::int64_t forever = 3600LL * rate;

struct Played {
    std::vector<float> samples;
    std::vector<double> edges;  // where each tone should start, then where the last should end
};

// Plays `notes` back to back from platform time 0 on a synth without lead, so
// the first starts right after `before` samples of silence.
Played play(const std::vector<Note>& notes, double secondsAfter = 0.5) {
    ToneSynth synth({rate, 0, forever});
    Played run;
    run.samples.resize(before);
    synth.render(run.samples.data(), before);
    std::int64_t micros = 0;
    run.edges.push_back(before);
    for (const Note& n : notes) {
        const std::int64_t length = soundcheck::microsOfTicks(n.ticks);
        EXPECT_TRUE(synth.add({n.frequencyHz, micros, length}));
        micros += length;
        run.edges.push_back(before + soundcheck::samplesOfMicros(micros));
    }
    const auto rest = static_cast<std::size_t>(run.edges.back() - before + secondsAfter * rate);
    run.samples.resize(before + rest);
    synth.render(run.samples.data() + before, rest);
    return run;
}

std::string shown(const std::vector<FoundTone>& tones) { return soundcheck::describe(tones, rate); }
}  // namespace

TEST(PcTimerFrequency, IsTheTimerClockOverAWholeDivisor) {
    const struct {
        double asked, made;
    } cases[] = {{13000, 12969.370}, {1260, 1259.960}, {550, 550.107}, {850, 849.845}, {37, 37.000}, {400, 399.994}};
    for (const auto& c : cases) EXPECT_NEAR(platform::pcTimerFrequency(c.asked), c.made, 0.001) << c.asked;
}

TEST(Synth, SoundsTheFrequencyThePcTimerMakes) {
    for (const double asked : {37.0, 400.0, 850.0, 1260.0, 1530.0, 5000.0, 13000.0}) {
        const Played run = play({{asked, 18.2}});  // about a second
        const auto tones = soundcheck::findTones(run.samples, rate);
        ASSERT_EQ(tones.size(), 1u) << asked << " Hz\n" << shown(tones);
        EXPECT_NEAR(tones[0].frequencyHz, soundcheck::timerFrequency(asked), 0.01) << asked << " Hz";
    }
}

TEST(Synth, ToneLengthsHonourFractionsOfATickToTheSample) {
    for (const double ticks : {1.0, 1.5, 0.1, 300.0 / 1950}) {
        // Between two other tones, both ends of the middle one are joins,
        // which the analysis finds to a fraction of a sample.
        const Played run = play({{1000, 1}, {2000, ticks}, {1000, 1}});
        const auto tones = soundcheck::findTones(run.samples, rate);
        ASSERT_EQ(tones.size(), 3u) << ticks << " ticks\n" << shown(tones);
        ASSERT_TRUE(tones[1].startsAtJoin && tones[1].endsAtJoin) << shown(tones);
        EXPECT_NEAR(tones[1].start, run.edges[1], 1.0) << ticks << " ticks\n" << shown(tones);
        EXPECT_NEAR(tones[1].length, run.edges[2] - run.edges[1], 1.0) << ticks << " ticks\n" << shown(tones);
    }
}

TEST(Synth, ARunOfClicksAddsUpToTheSample) {
    // A hundred steps of the game: each click 0.1 tick, about 263.6 samples;
    // rounding each to whole samples or milliseconds would be far off.
    const Played run = play(std::vector<Note>(100, {13000, 0.1}));
    const auto tones = soundcheck::findTones(run.samples, rate);
    ASSERT_EQ(tones.size(), 1u) << shown(tones);
    EXPECT_NEAR(tones[0].frequencyHz, 12969.37, 0.05);
    // Where sound rises from silence the fade hides a few samples.
    EXPECT_GE(tones[0].start, run.edges.front());
    EXPECT_LE(tones[0].start, run.edges.front() + fade / 2);
    EXPECT_LE(tones[0].end(), run.edges.back());
    EXPECT_GE(tones[0].end(), run.edges.back() - fade / 2);
}

TEST(Synth, AToneStartsOnItsSampleAndFadesInAndOut) {
    const Played run = play({{13000, 0.1}});
    const auto start = static_cast<std::size_t>(run.edges[0]);
    const auto end = static_cast<std::size_t>(run.edges[1]);
    for (std::size_t i = 0; i < start; ++i) ASSERT_EQ(run.samples[i], 0.0f) << i;
    EXPECT_NE(run.samples[start], 0.0f);
    // A click cut on and off at full strength would pop.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LT(std::abs(run.samples[start + i]), 0.05) << "fade in, sample " << i;
        EXPECT_LT(std::abs(run.samples[end - 1 - i]), 0.05) << "fade out, sample " << i;
    }
    const auto middle = std::minmax_element(run.samples.begin() + start + 50, run.samples.begin() + end - 50);
    EXPECT_GT(*middle.second, 0.25f) << "full strength between the fades";
}

TEST(Synth, BackToBackTonesJoinWithoutGapsOrPops) {
    const struct {
        Note first, second;
    } joins[] = {
        {{400, 1.5}, {525, 1.5}},                      // the bonus jingle
        {{600, 1.5}, {400, 1.5}},                      // down, in the same jingle
        {{1260, 1}, {1530, 1}},                        // the end tune
        {{1530, 1}, {1260, 1}},                        //
        {{550, 300.0 / 550}, {620, 300.0 / 620}},      // the first step of the zap sweep
        {{1880, 300.0 / 1880}, {1950, 300.0 / 1950}},  // its last, the smallest
        {{850, 1}, {13000, 0.1}},                      // a low tone into a click
    };
    for (const auto& j : joins) {
        const Played run = play({j.first, j.second});
        const auto tones = soundcheck::findTones(run.samples, rate);
        const std::string what =
            std::to_string(j.first.frequencyHz) + " Hz into " + std::to_string(j.second.frequencyHz);
        ASSERT_EQ(tones.size(), 2u) << what << "\n" << shown(tones);
        // The lines of the two tones' crossings meet at the join only when the
        // phase runs on: a restarted wave or a gap would move the meeting point.
        ASSERT_TRUE(tones[0].endsAtJoin) << what;
        EXPECT_NEAR(tones[1].start, run.edges[1], 1.5) << what << "\n" << shown(tones);
        const auto join = static_cast<std::size_t>(run.edges[1]);
        const auto start = static_cast<std::size_t>(run.edges[0]);
        const auto end = static_cast<std::size_t>(run.edges[2]);
        // No step at the join larger than the wave's own edges make.
        const double inside = std::max(soundcheck::largestStep(run.samples, start + 100, join - 100),
                                       soundcheck::largestStep(run.samples, join + 100, end - 100));
        EXPECT_LE(soundcheck::largestStep(run.samples, join - 4, join + 4), inside * 1.05) << what;
        // And no dip in strength around it.
        float peak = 0;
        for (std::size_t i = join - 40; i < join + 40; ++i) peak = std::max(peak, std::abs(run.samples[i]));
        EXPECT_GT(peak, 0.22f) << what;
    }
}

TEST(Synth, TheGameTunesComeOutToneByTone) {
    for (const auto& notes : {soundcheck::zapSweep(), soundcheck::endTune(), soundcheck::bonusJingle()}) {
        const Played run = play(notes);
        const auto tones = soundcheck::findTones(run.samples, rate);
        ASSERT_EQ(tones.size(), notes.size()) << shown(tones);
        for (std::size_t k = 0; k < notes.size(); ++k) {
            EXPECT_NEAR(tones[k].frequencyHz, soundcheck::timerFrequency(notes[k].frequencyHz),
                        notes[k].frequencyHz / 500)
                << k << "\n"
                << shown(tones);
            const double slack = (tones[k].startsAtJoin ? 1.5 : fade / 2) + (tones[k].endsAtJoin ? 1.5 : fade / 2);
            EXPECT_NEAR(tones[k].length, run.edges[k + 1] - run.edges[k], slack) << k << "\n" << shown(tones);
        }
    }
}

TEST(Synth, SilenceOnceTheQueueIsEmpty) {
    const Played run = play(soundcheck::bonusJingle(), 1.0);
    const auto end = static_cast<std::size_t>(run.edges.back());
    // Right after the last tone only the coupling's small settling is left...
    for (std::size_t i = end; i < end + rate / 1000; ++i) ASSERT_LT(std::abs(run.samples[i]), 0.02) << i - end;
    // ...and soon nothing at all.
    for (std::size_t i = end + rate / 2; i < run.samples.size(); ++i) ASSERT_EQ(run.samples[i], 0.0f) << i - end;
}

TEST(Synth, TheOutputCarriesNoDirectCurrent) {
    // One and a half cycles of 100 Hz are mostly high; through the coupling
    // they and their settling average out to nothing.
    const Played run = play({{100, 1.5 / 100 * 1193182.0 / 65536}}, 1.0);
    double sum = 0, magnitude = 0;
    for (const float s : run.samples) {
        sum += s;
        magnitude += std::abs(s);
    }
    EXPECT_LT(std::abs(sum), magnitude * 1e-3) << sum << " against " << magnitude;
}

TEST(Synth, ASquareWaveAtAQuarterOfFullScale) {
    const Played run = play({{1000, 18.2}});
    const auto from = static_cast<std::size_t>(run.edges[0]) + 4800, to = from + 24000;
    const double fundamental = soundcheck::amplitudeAt(run.samples, from, to, 1000.15, rate);
    EXPECT_NEAR(fundamental, 0.25 * 4 / std::numbers::pi, 0.01);
    EXPECT_NEAR(soundcheck::amplitudeAt(run.samples, from, to, 3000.46, rate) / fundamental, 1.0 / 3, 0.01);
    EXPECT_NEAR(soundcheck::amplitudeAt(run.samples, from, to, 5000.76, rate) / fundamental, 1.0 / 5, 0.01);
    const auto peak = std::minmax_element(run.samples.begin() + from, run.samples.begin() + to);
    EXPECT_GT(*peak.second, 0.22f);
    EXPECT_LT(*peak.second, 0.3f);
    EXPECT_LT(*peak.first, -0.22f);
}

TEST(Synth, HighTonesDoNotAlias) {
    // A plain square's odd harmonic h stands at 1/h of the fundamental; above
    // 24 kHz it folds back under it. The click's third harmonic would land at
    // 9.1 kHz, the 4992 Hz tone's ninth at 3.1 kHz. What folds into the band
    // heard (here, up to 16 kHz) is to stay well under that.
    const struct {
        double asked;
        std::vector<int> harmonics;
        double belowPlain;  // the largest share of a plain square's fold allowed
    } cases[] = {{13000, {3}, 1e-3}, {5000, {7, 9, 11, 17}, 0.2}, {1950, {17, 19, 21, 23}, 0.2}};
    for (const auto& c : cases) {
        const Played run = play({{c.asked, 18.2}});
        const auto from = static_cast<std::size_t>(run.edges[0]) + 4800, to = from + 24000;
        const double f = soundcheck::timerFrequency(c.asked);
        const double fundamental = soundcheck::amplitudeAt(run.samples, from, to, f, rate);
        for (const int h : c.harmonics) {
            const double wrapped = std::fmod(h * f, rate);
            const double folded = wrapped > rate / 2 ? rate - wrapped : wrapped;
            ASSERT_LT(folded, 16000) << c.asked << " Hz, harmonic " << h;
            const double alias = soundcheck::amplitudeAt(run.samples, from, to, folded, rate) / fundamental;
            EXPECT_LT(alias, c.belowPlain / h) << c.asked << " Hz, harmonic " << h << " folded to " << folded;
        }
    }
}

TEST(Synth, TonesAboveHearingAreSilent) {
    const Played run = play({{25000, 1}});
    for (const float s : run.samples) ASSERT_EQ(s, 0.0f);
}
