// The platform's timing on the virtual clock: tones, waits, idle polling, the
// random source, and the scenario runner's format.
#include <gtest/gtest.h>

#include <set>

#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/headless/scenario.h"
#include "platform/runtime.h"

using headless::HeadlessFrontEnd;
using headless::seconds;

namespace {
platform::Micros mark;
platform::Micros now() { return platform::runtime().frontEnd->monotonicNow(); }
}  // namespace

TEST(Tones, ACallWaitsForThePreviousToneAndReturnsAtOnce) {
    HeadlessFrontEnd fe;
    auto result = headless::run(fe, [] {
        playTone(1260, 1);
        playTone(1530, 1);
        playTone(1260, 1);
        mark = now();
        endProgram();
    });
    ASSERT_EQ(result.exitStatus, 0);
    ASSERT_EQ(fe.tones().size(), 3u);
    const platform::Micros tick = platform::ticksToMicros(1);
    EXPECT_NEAR(static_cast<double>(mark), 2.0 * tick, 200.0) << "held for two ticks, about 0.11 s";
    EXPECT_EQ(fe.tones()[1].start, fe.tones()[0].start + tick) << "back to back";
    EXPECT_EQ(fe.tones()[2].start, fe.tones()[1].start + tick);
    EXPECT_EQ(fe.tones()[2].length, tick);
    EXPECT_EQ(fe.tones()[1].frequencyHz, 1530);
}

TEST(Tones, ACallThatWaitedStaysBackToBackHoweverLateItWoke) {
    platform::ToneQueue queue;
    EXPECT_EQ(queue.start(1'000, 1'000, 5'000), 1'000);
    // Called while the first tone sounds, woken 4 ms after it ended.
    EXPECT_EQ(queue.start(2'000, 10'000, 5'000), 6'000);
    EXPECT_EQ(queue.busyUntil(), 11'000);
    // Called after the previous tone ended: it starts when called.
    EXPECT_EQ(queue.start(30'000, 30'000, 5'000), 30'000);
}

TEST(Tones, FractionsOfATick) {
    HeadlessFrontEnd fe;
    headless::run(fe, [] {
        playTone(13000, 0.1);
        endProgram();
    });
    ASSERT_EQ(fe.tones().size(), 1u);
    EXPECT_EQ(fe.tones()[0].length, 5493);
}

TEST(WaitSeconds, LastsOneHundredEightyTwoTicksForTen) {
    HeadlessFrontEnd fe;
    headless::run(fe, [] {
        waitSeconds(10);
        mark = now();
        endProgram();
    });
    EXPECT_NEAR(static_cast<double>(mark), 182 * 1e6 / platform::ticksPerSecond, 1000.0);
}

namespace {
Text keyAfterWait;
}

TEST(WaitSeconds, AnyKeyEndsItAndShiftTypesNothing) {
    HeadlessFrontEnd fe;
    fe.add(headless::Trigger::atTime(seconds(2)), {headless::keyOf("SHIFT")});
    headless::run(fe, [] {
        waitSeconds(10);
        mark = now();
        keyAfterWait = pollKey();
        endProgram();
    });
    EXPECT_NEAR(static_cast<double>(mark), 2e6, 1000.0);
    EXPECT_EQ(keyAfterWait, "");

    HeadlessFrontEnd fe2;
    fe2.add(headless::Trigger::atTime(seconds(3)), {headless::keyOf("ESC")});
    headless::run(fe2, [] {
        waitSeconds(10);
        mark = now();
        keyAfterWait = pollKey();
        endProgram();
    });
    EXPECT_NEAR(static_cast<double>(mark), 3e6, 1000.0);
    EXPECT_EQ(keyAfterWait, "\x1b") << "the key stays in the type-ahead";
}

// The failure report's "Hit any key" waits for a key that types something:
// Shift, Ctrl and Alt alone, or Alt with a key that has no code, do not end
// it (the Time Out's timed wait counts them, above).
TEST(FailureReport, WaitsForAKeyThatTypesSomething) {
    HeadlessFrontEnd fe;
    fe.add(headless::Trigger::atTime(seconds(1)), {headless::keyOf("SHIFT")});
    fe.add(headless::Trigger::atTime(seconds(2)), {headless::keyOf("CTRL"), headless::keyOf("ALT")});
    fe.add(headless::Trigger::atTime(seconds(3)), {headless::keyOf("ALT+-")});
    fe.add(headless::Trigger::atTime(seconds(5)), {headless::keyOf("x")});
    const auto result = headless::run(fe, [] { failureReport("Disk full"); });
    ASSERT_EQ(result.exitStatus, 1);
    EXPECT_EQ(fe.textAt(2, 1, 31), "Hit any key to return to system");
    EXPECT_GE(fe.monotonicNow(), seconds(5)) << "ended before the key that types";
    EXPECT_LT(fe.monotonicNow(), seconds(7));
}

TEST(SpeedDelay, TwentyFiveMicrosecondsACount) {
    HeadlessFrontEnd fe;
    headless::run(fe, [] {
        speedDelay(18000);
        mark = now();
        speedDelay(0);
        speedDelay(-5);
        if (now() != mark) mark = -1;
        endProgram();
    });
    EXPECT_NEAR(static_cast<double>(mark), 450'000.0, 100.0);
}

namespace {
std::vector<platform::Micros> stepEnds;

// Twenty steps of work and a FASTEST delay, then a pause, then one more.
void stepsAndAPause() {
    stepEnds.clear();
    for (int step = 0; step < 20; ++step) {
        writeText("*", stay);
        speedDelay(4000);
        stepEnds.push_back(now());
    }
    waitSeconds(1);
    mark = now();
    speedDelay(4000);
    stepEnds.push_back(now() - mark);
    endProgram();
}

std::vector<platform::Micros> stepsWoken(platform::Micros lateness) {
    HeadlessFrontEnd fe;
    fe.wakeLateness = lateness;
    headless::run(fe, stepsAndAPause);
    return stepEnds;
}
}  // namespace

TEST(SpeedDelay, ALateWakeShiftsOneStepNotEveryStepAfterIt) {
    const auto onTime = stepsWoken(0);
    const auto late = stepsWoken(700);
    ASSERT_EQ(onTime.size(), 21u);
    ASSERT_EQ(late.size(), 21u);
    for (std::size_t step = 0; step < 20; ++step)
        EXPECT_EQ(late[step] - onTime[step], 700) << "step " << step << " keeps to the same deadlines";
    // After a pause there is no step to keep up with: the delay lasts its
    // whole length and its own lateness.
    EXPECT_EQ(onTime[20], 100'000 + 20);
    EXPECT_EQ(late[20], 100'000 + 700 + 20);
}

namespace {
int collects = 0;
}

TEST(IdlePolling, ALoopOfEmptyPollsSleepsInsteadOfSpinning) {
    HeadlessFrontEnd fe;
    fe.pollCost = 0;  // only the sleeps move the clock on
    fe.player = [](HeadlessFrontEnd& f) {
        ++collects;
        if (f.now() >= seconds(1)) f.stop("done");
    };
    collects = 0;
    auto result = headless::run(fe, [] {
        for (;;) {
            pollKey();
            buttonPressInfo(0);
        }
    });
    EXPECT_EQ(result.stopReason, "done");
    // Sleeping 10 ms every four polls: about 100 sleeps in a second, a few
    // hundred polls; a spinning loop would never reach one second at all.
    EXPECT_LT(collects, 1000);
    EXPECT_GT(collects, 100);
}

namespace {
int polls = 0;
platform::Micros keyAt = 0;
}  // namespace

TEST(IdlePolling, ALoopThatReadsNoClockSleepsUntilInput) {
    HeadlessFrontEnd fe;
    fe.pollCost = 0;
    fe.add(headless::Trigger::atTime(seconds(30)), {headless::keyOf("SPACE")});
    polls = 0;
    auto result = headless::run(fe, [] {
        while (pollKey().empty()) ++polls;
        keyAt = now();
        endProgram();
    });
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(keyAt, seconds(30));
    // Sleeping 10 ms at a time would have taken thousands of polls.
    EXPECT_LT(polls, 20);
}

namespace {
std::set<float> readings;
int sleeps = 0;
}  // namespace

TEST(IdlePolling, ALoopThatReadsTheClockWakesOnlyWhenItCanChange) {
    HeadlessFrontEnd fe;
    fe.pollCost = 0;
    readings.clear();
    sleeps = 0;
    headless::run(fe, [] {
        platform::Micros last = now();
        while (now() < seconds(2)) {
            readings.insert(secondsSinceMidnight());
            timeText();
            pollKey();
            if (now() != last) ++sleeps;
            last = now();
        }
        endProgram();
    });
    // Two seconds hold about 36 ticks and 4 turns of the rounded second: one
    // wake for each, and no tick missed.
    EXPECT_GE(readings.size(), 36u);
    EXPECT_LE(sleeps, 2 * 19 + 4);
}

TEST(Clock, UntilClockChange) {
    struct Case {
        platform::Micros sinceMidnight, expected;
    } const cases[] = {
        {0, 54'926},                        // the first tick, 54,925.43 us after midnight
        {54'926, 54'925},                   // from one tick to the next
        {440'000, 54'329},                  // the 9th tick, at 494,329 us
        {499'999, 1},                       // the rounded second turns at the half
        {platform::microsPerDay - 10, 10},  // midnight, before the day's last tick ends
    };
    for (const Case& c : cases) EXPECT_EQ(platform::untilClockChange(c.sinceMidnight), c.expected) << c.sinceMidnight;
}

namespace {
std::set<double> draws;
}

TEST(Random, SeedingWithinOneTickNeverRepeatsADraw) {
    HeadlessFrontEnd fe;
    draws.clear();
    headless::run(fe, [] {
        for (int i = 0; i < 1000; ++i) {
            seedRandom();
            const double x = nextRandom();
            if (x < 0 || x >= 1) draws.insert(-1);
            draws.insert(x);
        }
        endProgram();
    });
    EXPECT_EQ(draws.size(), 1000u);
    EXPECT_EQ(draws.count(-1), 0u);
}

TEST(Headless, VirtualDateRollsOverAtMidnight) {
    HeadlessFrontEnd fe({2026, 12, 31, seconds(23 * 3600 + 59 * 60 + 59)});
    fe.add(headless::Trigger::atTime(seconds(2)), {headless::keyOf("ESC")});
    static Text before, after;
    headless::run(fe, [] {
        before = dateText() + " " + timeText();
        while (pollKey().empty()) {
        }
        after = dateText() + " " + timeText();
        endProgram();
    });
    EXPECT_EQ(before, "12-31-2026 23:59:59");
    EXPECT_EQ(after, "01-01-2027 00:00:01");
}

TEST(Scenario, NamesKeysWithTheModifiersHeld) {
    using platform::InputEvent;
    using platform::KeyHeld;
    using platform::SpecialKey;
    const struct {
        const char* name;
        InputEvent event;
    } cases[] = {
        {"SHIFT+TAB", InputEvent::specialKey(SpecialKey::backTab)},
        {"SHIFT+F1", InputEvent::specialKey(SpecialKey::f1, KeyHeld::shift)},
        {"CTRL+F12", InputEvent::specialKey(SpecialKey::f12, KeyHeld::ctrl)},
        {"ALT+HOME", InputEvent::specialKey(SpecialKey::home, KeyHeld::alt)},
        {"F3", InputEvent::specialKey(SpecialKey::f3)},
    };
    for (const auto& c : cases) EXPECT_EQ(headless::keyOf(c.name), c.event) << c.name;
    for (const char* bad : {"CTRL+X", "SHIFT+", "ALT+F13", "CTRL+ESC"})
        EXPECT_THROW(headless::keyOf(bad), std::invalid_argument) << bad;
}

TEST(Scenario, ParsesStepsAndRejectsNonsense) {
    const auto s = headless::parseScenario(
        "# a comment\n"
        "program varguide\n"
        "start 2026-03-05 13:05:00\n"
        "mouse absent\n"
        "idle 5\n"
        "at 1.5 key \"c\" ESC F1\n"
        "when 24 36 \"(SPACE BAR)\" click left 19 29\n"
        "after 0.5 stop\n"
        "after 10 wallclock -3600\n");
    EXPECT_EQ(s.program, "varguide");
    EXPECT_EQ(s.start.month, 3);
    EXPECT_EQ(s.start.sinceMidnight, seconds(13 * 3600 + 5 * 60));
    EXPECT_FALSE(s.mouse);
    ASSERT_EQ(s.steps.size(), 4u);
    EXPECT_EQ(s.steps[0].events.size(), 3u);
    EXPECT_EQ(s.steps[1].trigger.text, "(SPACE BAR)");
    EXPECT_EQ(s.steps[1].events.size(), 2u);
    EXPECT_TRUE(s.steps[2].stop);
    EXPECT_EQ(s.steps[3].wallClockShift, seconds(-3600));
    EXPECT_TRUE(s.steps[3].events.empty());

    const char* bad[] = {"program varmix\nat x key ESC\n",
                         "program varmix\nwhen 30 1 \"a\" stop\n",
                         "program varmix\nafter 1 key NOSUCHKEY\n",
                         "at 1 key ESC\n",
                         "program varmix\nafter 1 click middle 1 1\n",
                         "program varmix\nafter 1 wallclock\n",
                         "program varmix\nafter 1 wallclock 1h\n",
                         "program varmix\nafter 1 wallclock nan\n"};
    for (const char* text : bad) EXPECT_THROW(headless::parseScenario(text), std::runtime_error) << text;
}
