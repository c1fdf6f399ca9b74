// The speaker's pull sleeps between tones, and the speaker closes its device
// once no tone has sounded or waited for a while and opens it again for the
// next tone, on a fake device whose pulls and opens run on a simulated clock:
// the pulls a tone takes, the decision when to close, tones that come while
// it closes, tones placed across sleeps, a close and a slow reopen, and a
// device that will not open again.
#include "platform/sound/speaker_core.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "analysis.h"
#include "tones.h"

using platform::Micros;
using platform::SpeakerCore;
using platform::ToneEvent;
using soundcheck::rate;

namespace {
constexpr std::int64_t lead = 1440;
constexpr std::int64_t maxLead = 2 * lead + 960;
constexpr Micros grace = 1'000'000;
constexpr Micros retry = 5'000'000;
constexpr std::size_t buffer = 960;
constexpr Micros bufferMicros = 20'000;
const Micros tick = soundcheck::microsOfTicks(1);

// The simulated machine: the platform clock, a device that pulls a buffer
// every 20 ms once it is open and started unless its pull sleeps (it takes
// one at once when woken), and a keeping thread that serves a wake, or the
// time it asked for, at the next moment of the clock.
struct Machine : platform::SoundDevice {
    Micros now = 0;
    Micros keeperNow = 0;  // runs ahead of `now` while the keeper opens the device
    Micros openTakes = 0;
    bool opens = true;
    std::function<void()> onLook;   // runs as the keeper reads the clock, a second in or later
    std::function<void()> onClose;  // runs while the keeper closes
    bool inKeeper = false;
    Micros keeperAt = 0;  // the keeping thread looks when it starts

    int openings = 0;
    int closings = 0;
    std::vector<Micros> closedAt;
    bool pulling = false;
    bool sleeping = false;
    Micros nextPull = 0;
    bool wakePending = false;
    std::vector<float> heard;        // every sample the device took, in order
    std::vector<Micros> pullTimes;   // when each buffer of `heard` was taken
    std::vector<ToneEvent> program;  // tones the program starts, each at its start
    std::size_t started = 0;

    SpeakerCore core{
        {{rate, lead, maxLead}, grace, retry}, *this, [this] { wakePending = true; }, [this] { return clock(); }};

    Micros clock() {
        if (inKeeper && onLook && keeperNow >= grace) std::exchange(onLook, nullptr)();
        return std::max(now, keeperNow);
    }

    bool open() override {
        keeperNow += openTakes;
        if (!opens) return false;
        ++openings;
        nextPull = keeperNow;
        return true;
    }
    void start() override {
        pulling = true;
        sleeping = false;
    }
    void close() override {
        if (onClose) std::exchange(onClose, nullptr)();
        pulling = false;
        ++closings;
        closedAt.push_back(now);
    }
    // One turn of the device's thread: it wakes and takes a buffer, or goes
    // to sleep, or sleeps on.
    void pull() {
        if (sleeping) {
            if (core.asleep()) return;
            sleeping = false;
            nextPull = now;
        } else if (core.goToSleep()) {
            sleeping = true;
            return;
        }
        heard.resize(heard.size() + buffer);
        core.fill(heard.data() + heard.size() - buffer, buffer);
        pullTimes.push_back(now);
        nextPull += bufferMicros;
    }

    // Runs the machine until `until` in steps of half a millisecond.
    void runUntil(Micros until) {
        for (; now < until; now += 500) {
            while (started < program.size() && program[started].start <= now) core.startTone(program[started++]);
            if (wakePending || now >= keeperAt) {
                wakePending = false;
                keeperNow = now;
                inKeeper = true;
                keeperAt = core.service();
                inKeeper = false;
            }
            if (pulling && (sleeping ? !core.asleep() : now >= nextPull)) pull();
        }
    }

    // Where a sample of `heard` came out, on the platform clock.
    double heardAt(double sample) const {
        const auto pulled = static_cast<std::size_t>(sample) / buffer;
        return static_cast<double>(pullTimes.at(pulled)) + (sample - static_cast<double>(pulled * buffer)) * 1e6 / rate;
    }
};

// A tune with rests: `notes` notes of `length`, `rest` apart.
std::vector<ToneEvent> tune(Micros from, int notes, Micros length, Micros rest) {
    std::vector<ToneEvent> tones;
    for (int i = 0; i < notes; ++i) tones.push_back({i % 2 == 0 ? 1260.0 : 1530.0, from + i * (length + rest), length});
    return tones;
}
}  // namespace

TEST(SpeakerCore, ClosesAfterASecondOfSilenceAndOpensForTheNextTone) {
    const Micros click = soundcheck::microsOfTicks(0.1);
    const struct {
        const char* what;
        std::vector<ToneEvent> tones;
        Micros runFor;
        int closings;  // by the end of the run
        int openings;  // the first at the start included
    } cases[] = {
        {"no tone at all", {}, 5'000'000, 1, 1},
        {"notes as short as the slowest game's clicks, 0.45 s apart", tune(500'000, 20, click, 450'000 - click),
         9'500'000, 0, 1},
        {"a note, 0.9 s of silence, a note", {{850, 100'000, tick}, {850, 1'055'000, tick}}, 2'050'000, 0, 1},
        {"a note, 3 s of silence, a note", {{850, 100'000, tick}, {850, 3'100'000, tick}}, 3'200'000, 1, 2},
        {"the same and a second of silence after it", {{850, 100'000, tick}, {850, 3'100'000, tick}}, 5'000'000, 2, 2},
    };
    for (const auto& c : cases) {
        Machine m;
        m.program = c.tones;
        ASSERT_TRUE(m.core.openAtStart());
        m.runUntil(c.runFor);
        EXPECT_EQ(m.closings, c.closings) << c.what;
        EXPECT_EQ(m.openings, c.openings) << c.what;
        EXPECT_EQ(m.pulling, c.closings < c.openings || c.closings == 0) << c.what;
        EXPECT_TRUE(m.core.drained()) << c.what;
        // Each close comes a second after the sound ended (or the device
        // opened), give or take the buffer in which the sound ended, counted
        // silent whole.
        const auto tones = soundcheck::findTones(m.heard, rate);
        for (std::size_t k = 0; k < m.closedAt.size(); ++k) {
            double lastSound = 0;
            for (const auto& t : tones)
                if (m.heardAt(t.end()) < static_cast<double>(m.closedAt[k])) lastSound = m.heardAt(t.end());
            const double silentFor = static_cast<double>(m.closedAt[k]) - lastSound;
            EXPECT_GE(silentFor, 1'000'000 - 2 * bufferMicros) << c.what << ", close " << k;
            EXPECT_LE(silentFor, 1'000'000 + 3 * bufferMicros) << c.what << ", close " << k;
        }
        EXPECT_EQ(tones.size(), c.tones.size()) << c.what << "\n" << soundcheck::describe(tones, rate);
    }
}

// Between the clicks of a game the pull sleeps: a click takes the buffers of
// its lead and its length, whatever the gap; each sounds whole, and they
// sound as far apart as on the clock.
TEST(SpeakerCore, ThePullSleepsBetweenTones) {
    const Micros click = soundcheck::microsOfTicks(0.1);
    const auto pullsPerClick = static_cast<std::size_t>(
        (lead + static_cast<std::int64_t>(soundcheck::samplesOfMicros(click)) + buffer - 1) / buffer);
    for (const Micros apart : {Micros{100'000}, Micros{450'000}}) {
        Machine m;
        m.program = tune(500'000, 20, click, apart - click);
        ASSERT_TRUE(m.core.openAtStart());
        m.runUntil(500'000 + 20 * apart);
        const std::string what = "clicks " + std::to_string(apart) + " us apart";
        EXPECT_EQ(m.closings, 0) << what;
        EXPECT_LE(m.pullTimes.size(), 20 * pullsPerClick) << what;
        const auto tones = soundcheck::findTones(m.heard, rate);
        ASSERT_EQ(tones.size(), 20u) << what << "\n" << soundcheck::describe(tones, rate);
        for (std::size_t k = 0; k < tones.size(); ++k) {
            EXPECT_NEAR(tones[k].length, soundcheck::samplesOfMicros(click), 24) << what << ", click " << k;
            if (k == 0) continue;
            EXPECT_NEAR(m.heardAt(tones[k].start) - m.heardAt(tones[k - 1].start), static_cast<double>(apart), 100)
                << what << ", click " << k;
        }
    }
}

TEST(SpeakerCore, AToneThatComesAsTheDeviceClosesIsPlayedWhole) {
    const struct {
        const char* when;
        bool atLook;   // or while the device closes
        int closings;  // by the end, a second after the tone included
        int openings;
    } cases[] = {
        // The tone wakes the pull as the keeper looks: the device stays open.
        {"taken by a pull as the keeper looks", true, 1, 1},
        // The pull that runs while the device closes leaves it in the ring;
        // the keeper opens the device again at once.
        {"while the device closes", false, 2, 2},
    };
    for (const auto& c : cases) {
        Machine m;
        ASSERT_TRUE(m.core.openAtStart());
        const ToneEvent tone{1000, 0, 3 * tick};
        auto comes = [&m, tone] {
            ToneEvent late = tone;
            late.start = m.now;
            m.core.startTone(late);
            m.pull();
        };
        (c.atLook ? m.onLook : m.onClose) = comes;
        m.runUntil(3'000'000);
        EXPECT_EQ(m.closings, c.closings) << c.when;
        EXPECT_EQ(m.openings, c.openings) << c.when;
        EXPECT_TRUE(m.core.drained()) << c.when;
        const auto tones = soundcheck::findTones(m.heard, rate);
        ASSERT_EQ(tones.size(), 1u) << c.when << "\n" << soundcheck::describe(tones, rate);
        EXPECT_NEAR(tones[0].length, soundcheck::samplesOfMicros(3 * tick), 24) << c.when;
    }
}

TEST(SpeakerCore, ATuneAfterASilenceKeepsItsRestsHoweverLongTheOpenTakes) {
    // Rests of 20 and 100 ms between the notes of a tune that comes after the
    // device has closed; an open of 150 ms puts the second note's start more
    // than the largest lead ahead of the device when it is taken.
    for (const Micros rest : {Micros{20'000}, Micros{100'000}}) {
        for (const Micros openTakes : {Micros{0}, Micros{30'000}, Micros{150'000}}) {
            Machine m;
            m.openTakes = openTakes;
            ASSERT_TRUE(m.core.openAtStart());
            const Micros from = 2'000'000;
            m.program = tune(from, 6, tick, rest);
            m.runUntil(4'000'000);
            const std::string what = "rest " + std::to_string(rest) + " us, open " + std::to_string(openTakes) + " us";
            ASSERT_EQ(m.openings, 2) << what;
            const auto tones = soundcheck::findTones(m.heard, rate);
            ASSERT_EQ(tones.size(), m.program.size()) << what << "\n" << soundcheck::describe(tones, rate);
            for (std::size_t k = 0; k < tones.size(); ++k) {
                EXPECT_NEAR(tones[k].length, soundcheck::samplesOfMicros(tick), 24) << what << ", note " << k;
                if (k == 0) continue;
                // On the device's clock: the pull may sleep through a rest.
                EXPECT_NEAR(m.heardAt(tones[k].start) - m.heardAt(tones[k - 1].end()), static_cast<double>(rest), 500)
                    << what << ", rest before note " << k;
            }
            // The tune sounds late by the lead and the open, no more.
            const double late = m.heardAt(tones[0].start) - static_cast<double>(from);
            EXPECT_GE(late, static_cast<double>(openTakes)) << what;
            EXPECT_LE(late, static_cast<double>(openTakes + 2 * lead * 1'000'000 / rate + bufferMicros)) << what;
        }
    }
}

TEST(SpeakerCore, ADeviceThatWillNotOpenAgainDropsTonesAndIsTriedLater) {
    Machine m;
    ASSERT_TRUE(m.core.openAtStart());
    m.runUntil(1'500'000);
    ASSERT_EQ(m.closings, 1);
    m.opens = false;
    m.program = {{850, 2'000'000, tick}, {850, 3'000'000, tick}, {850, 7'500'000, tick}};
    m.runUntil(4'000'000);
    EXPECT_TRUE(m.core.drained()) << "the tones are dropped, not kept for ever";
    m.opens = true;
    m.runUntil(7'000'000);
    EXPECT_EQ(m.openings, 1) << "no attempt before the retry time";
    m.runUntil(8'000'000);
    EXPECT_EQ(m.openings, 2);
    const auto tones = soundcheck::findTones(m.heard, rate);
    ASSERT_EQ(tones.size(), 1u) << soundcheck::describe(tones, rate);
    EXPECT_GE(m.heardAt(tones[0].start), 7'500'000);
}
