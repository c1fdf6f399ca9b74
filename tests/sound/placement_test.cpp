// Where tones land in the sample stream when the device and the program run
// side by side: a lead for the first, the platform clock's distances after
// it, and a fresh start for a tone that can no longer keep to the clock.
#include <gtest/gtest.h>

#include <vector>

#include "analysis.h"
#include "platform/sound/synth.h"
#include "tones.h"

using platform::ToneSynth;
using soundcheck::rate;

namespace {
constexpr std::int64_t lead = 1440;
constexpr std::int64_t maxLead = 4000;
const std::int64_t tick = soundcheck::microsOfTicks(1);
const double tickSamples = soundcheck::samplesOfMicros(tick);

// A synth and everything it rendered, a buffer at a time.
struct Device {
    ToneSynth synth{{rate, lead, maxLead}};
    std::vector<float> samples;
    void run(std::size_t count) {
        samples.resize(samples.size() + count);
        synth.render(samples.data() + samples.size() - count, count);
    }
    std::vector<soundcheck::FoundTone> tones() const { return soundcheck::findTones(samples, rate); }
};
}  // namespace

TEST(Placement, TheFirstToneStartsOneLeadAfterWhatWasRendered) {
    Device d;
    d.run(1000);
    d.synth.add({850, 7'000'000, tick});
    d.run(10000);
    std::size_t first = 0;
    while (d.samples[first] == 0.0f) ++first;
    EXPECT_EQ(first, 1000u + lead);
}

TEST(Placement, AGapOnThePlatformClockIsKeptToTheSample) {
    Device d;
    d.run(960);
    d.synth.add({1000, 0, tick});
    // The device goes on in step with the clock; 20 ms after the first tone
    // ended, the program starts the next.
    d.run(static_cast<std::size_t>(tickSamples) + 960);
    d.synth.add({2000, tick + 20'000, tick});
    d.run(20000);
    const auto tones = d.tones();
    ASSERT_EQ(tones.size(), 2u) << soundcheck::describe(tones, rate);
    const double gap = tones[1].start - tones[0].end();
    // Each edge out of or into silence lies up to a few samples inside its tone.
    EXPECT_GE(gap, 960);
    EXPECT_LE(gap, 960 + 24);
}

TEST(Placement, ALateToneStartsAfreshAndKeepsItsLength) {
    Device d;
    d.synth.add({1000, 0, tick});
    d.run(20000);  // the device ran on far past where the next tone belongs
    d.synth.add({2000, tick + 50'000, tick});
    d.synth.add({1000, 2 * tick + 50'000, tick});
    d.run(20000);
    const auto tones = d.tones();
    ASSERT_EQ(tones.size(), 3u) << soundcheck::describe(tones, rate);
    EXPECT_GE(tones[1].start, 20000 + lead);
    EXPECT_LE(tones[1].start, 20000 + lead + 12);
    EXPECT_TRUE(tones[1].endsAtJoin) << "the tone after it still follows at once";
    EXPECT_NEAR(tones[1].length, tickSamples, 12.0);
}

TEST(Placement, AToneFarAheadOfTheDeviceStartsAfresh) {
    Device d;
    d.synth.add({1000, 0, tick});
    d.run(8000);
    // A second later on the clock, though the device has played only 1/6 s:
    // waiting that long would put the sound ever further behind the program.
    d.synth.add({2000, 1'000'000, tick});
    d.run(20000);
    const auto tones = d.tones();
    ASSERT_EQ(tones.size(), 2u) << soundcheck::describe(tones, rate);
    EXPECT_GE(tones[1].start, 8000 + lead);
    EXPECT_LE(tones[1].start, 8000 + lead + 12);
}

TEST(Placement, AToneThatFollowsAtOnceStaysJoinedHoweverFarAhead) {
    Device d;
    d.synth.add({1000, 0, 4 * tick});
    d.synth.add({2000, 4 * tick, tick});  // 4 ticks ahead, beyond the largest lead
    d.run(30000);
    const auto tones = d.tones();
    ASSERT_EQ(tones.size(), 2u) << soundcheck::describe(tones, rate);
    EXPECT_TRUE(tones[0].endsAtJoin);
    EXPECT_NEAR(tones[1].start, lead + soundcheck::samplesOfMicros(4 * tick), 1.5);
}

TEST(Placement, ANextToneTakenInAfterTheFadeBeganStillJoins) {
    Device d;
    d.synth.add({1000, 0, tick});
    // Render into the last few samples of the tone: its fade-out has begun.
    d.run(static_cast<std::size_t>(lead + tickSamples) - 10);
    d.synth.add({2000, tick, tick});
    d.run(10000);
    const auto tones = d.tones();
    ASSERT_EQ(tones.size(), 2u) << soundcheck::describe(tones, rate);
    const auto join = static_cast<std::size_t>(lead + tickSamples);
    // The sound dips but does not drop out, and comes back without a jump
    // larger than the wave's own edges.
    EXPECT_TRUE(tones[0].endsAtJoin);
    const double edges = soundcheck::largestStep(d.samples, join + 100, join + 1000);
    EXPECT_LE(soundcheck::largestStep(d.samples, join - 30, join + 30), edges * 1.05);
}

namespace {
// The game's clicks back to back for a minute, on a device whose clock runs
// `drift` slower (or, negative, faster) than the platform's: each buffer of
// 960 samples is taken when the device's clock says so, and the program
// starts each click when the one before has ended on the platform clock.
struct ClickRun {
    std::vector<float> samples;
    std::int64_t lastAddedAt = 0;  // the device's position when the last click came
};

ClickRun clicksOnADriftingDevice(double drift) {
    ClickRun run;
    Device d;
    const std::int64_t click = soundcheck::microsOfTicks(0.1);
    const std::int64_t clicks = 60'000'000 / click;
    std::int64_t next = 0;  // the next click's start on the platform clock
    for (std::int64_t buffer = 0; next < clicks * click || buffer * 20'000 < next + 1'000'000; ++buffer) {
        const double now = static_cast<double>(buffer) * 20'000 * (1 + drift);
        while (next < clicks * click && static_cast<double>(next) <= now) {
            d.synth.add({13000, next, click});
            run.lastAddedAt = d.synth.position();
            next += click;
        }
        d.run(960);
    }
    run.samples = std::move(d.samples);
    return run;
}
}  // namespace

TEST(Placement, ARunOfClicksStaysCloseOnADeviceSlowerOrFasterThanTheClock) {
    // 0.2 % is twenty times the drift of a poor sound card.
    for (const double drift : {0.002, -0.002}) {
        const ClickRun run = clicksOnADriftingDevice(drift);
        const auto tones = soundcheck::findTones(run.samples, rate);
        ASSERT_EQ(tones.size(), 1u) << "drift " << drift << ": one unbroken run\n" << soundcheck::describe(tones, rate);
        // The last click sounds no later than the largest lead after it came.
        EXPECT_LE(tones[0].end(), static_cast<double>(run.lastAddedAt + maxLead) + tickSamples / 10)
            << "drift " << drift;
    }
}
