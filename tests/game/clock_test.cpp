// The game clock: its minute ranges, the seconds across midnight and the
// status line.
#include <gtest/gtest.h>

#include <cmath>

#include "game/gameclock.h"
#include "platform/console.h"
#include "state/gamestate.h"
#include "tests/support/player.h"

namespace {

// One reading of the clock: the seconds played and the game's length in minutes, then the minute,
// the seconds and the end of game expected from them.
struct Range {
    std::int32_t elapsed;
    int gameMinutes;
    int minute, seconds;
    bool gameOver;
};

// A full minute still belongs to the minute before: 60 s reads as 0 and 60, and 61 s as 1 and 1.
// Minutes stop at 15, so 3600 s leaves 3600 - 900 = 2700 seconds. At 901 s the game is over even
// for lengths 0 and 3, while lengths 16 and -1 do not end it at the earlier times listed.
const Range ranges[] = {
    {0, 1, 0, 0, false},     {60, 1, 0, 60, false},  {61, 1, 1, 1, true},    {61, 2, 1, 1, false},
    {120, 2, 1, 60, false},  {121, 2, 2, 1, true},   {180, 3, 2, 60, false}, {181, 3, 3, 1, true},
    {600, 10, 9, 60, false}, {601, 10, 10, 1, true}, {845, 0, 14, 5, false}, {900, 15, 14, 60, false},
    {901, 15, 15, 1, true},  {901, 3, 15, 1, true},  {901, 0, 15, 1, true},  {3600, 0, 15, 2700, true},
    {300, 16, 4, 60, false}, {301, 16, 5, 1, false}, {61, -1, 1, 1, false},
};

TEST(ReadClock, MinuteRanges) {
    for (const Range& r : ranges) {
        const ClockReading reading = readClock(r.elapsed, r.gameMinutes);
        EXPECT_EQ(reading.minute, r.minute) << r.elapsed << " s of a " << r.gameMinutes << "-minute game";
        EXPECT_EQ(reading.seconds, r.seconds) << r.elapsed << " s of a " << r.gameMinutes << "-minute game";
        EXPECT_EQ(reading.gameOver, r.gameOver) << r.elapsed << " s of a " << r.gameMinutes << "-minute game";
    }
}

TEST(ReadClock, AKMinuteGameEndsFirstAt60kPlus1) {
    // Each second up to the full length is tried, so an end that comes early at any moment fails.
    // For 15 minutes the last second of play is 900 and the end comes at 901.
    for (int k = 1; k <= 15; ++k) {
        for (std::int32_t t = 0; t <= 60 * k; ++t) ASSERT_FALSE(readClock(t, k).gameOver) << k << " min at " << t;
        EXPECT_TRUE(readClock(60 * k + 1, k).gameOver) << k << " min";
    }
}

TEST(SecondsSince, RoundsHalvesToEvenAndWrapsAtMidnight) {
    struct Case {
        std::int32_t startTime;
        double now;
        std::int32_t elapsed;
    };
    // From 36000, a gap of 60.5 rounds to 60 and 61.5 to 62. From 86390 to 0.0 the gap is -86390,
    // and a day of 86400 makes it 10. A start rounded up can lie just ahead of the time now: -0.1
    // must give 0, where adding a day before rounding would give 86400.
    const Case cases[] = {
        {36000, 36000.0, 0},   {36000, 36060.49, 60}, {36000, 36060.5, 60}, {36000, 36061.5, 62},
        {86390, 86399.99, 10}, {86390, 0.0, 10},      {86390, 10.0, 20},    {86390, 61.4, 71},
        {86400, 86399.7, 0},   {86400, 0.3, 0},       {0, 0.49, 0},         {86340, 86339.9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(secondsSince(c.startTime, c.now), c.elapsed) << c.startTime << " to " << c.now;
}

TEST(MinuteText, TwoCharacters) {
    const std::pair<int, const char*> texts[] = {{0, " 0"}, {1, " 1"}, {9, " 9"}, {10, "10"}, {14, "14"}, {15, "15"}};
    for (auto [minute, text] : texts) EXPECT_EQ(minuteText(minute), text);
}

struct Shown {
    bool over;
    std::int32_t elapsed;
    std::int16_t clockSeconds;
    std::string minute, seconds;
    int foreground, background;
};

// Starts a game clock at `startOfDay`, lets `seconds` pass and reads it once.
Shown clockAfter(platform::Micros startOfDay, double seconds, int gameMinutes) {
    headless::HeadlessFrontEnd fe({2026, 12, 31, startOfDay});
    // An hour is far beyond the longest wait here, 125.3 s without any input.
    fe.idleLimit = headless::seconds(3600);
    Shown shown{};
    testkit::runBody(fe, [&] {
        game = GameState{};
        game.gameMinutes = static_cast<std::int16_t>(gameMinutes);
        // The start is rounded to a whole second and must be taken before the delay, since the
        // elapsed time is measured from it.
        game.startTime = static_cast<std::int32_t>(std::nearbyint(secondsSinceMidnight()));
        // 40000 counts of 25 microseconds make one second, so 7.2 s is 288000 counts.
        speedDelay(static_cast<int>(seconds * 40000));  // 25 microseconds a count
        shown.over = updateClock().gameOver;
        shown.elapsed = game.elapsedSeconds;
        shown.clockSeconds = game.clockSeconds;
    });
    shown.minute = fe.textAt(2, 15, 2);
    shown.seconds = fe.textAt(2, 23, 2);
    shown.foreground = fe.screen().cell(2, 15).foreground;
    shown.background = fe.screen().cell(2, 23).background;
    return shown;
}

TEST(UpdateClock, ShowsMinutesAndSecondsInRedOnWhite) {
    const Shown s = clockAfter(headless::seconds(10 * 3600), 7.2, 1);
    EXPECT_FALSE(s.over);
    EXPECT_EQ(s.elapsed, 7);
    EXPECT_EQ(s.minute, " 0");
    EXPECT_EQ(s.seconds, " 7");
    EXPECT_EQ(s.foreground, 4);
    EXPECT_EQ(s.background, 7);

    // 125.3 s rounds to 125, which is 2 minutes and 5 seconds, within a three-minute game.
    const Shown t = clockAfter(headless::seconds(10 * 3600), 125.3, 3);
    EXPECT_EQ(t.minute, " 2");
    EXPECT_EQ(t.seconds, " 5");
    EXPECT_EQ(t.clockSeconds, 5);
}

TEST(UpdateClock, GoesOnCountingPastMidnight) {
    // Started at 23:59:30; 75 seconds later the time of day reads 00:00:45.
    const Shown s = clockAfter(headless::seconds(86400 - 30), 75.2, 2);
    // The start is second 86370 and the reading 45.2, so only the added day gives 75 s, shown as 1
    // and 15. Without it the elapsed time would be negative.
    EXPECT_FALSE(s.over);
    EXPECT_EQ(s.elapsed, 75);
    EXPECT_EQ(s.minute, " 1");
    EXPECT_EQ(s.seconds, "15");
}

}  // namespace
