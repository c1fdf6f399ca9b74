// The tunes shared by the game's screens.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "screens/tunes.h"
#include "tests/support/player.h"

namespace {

// Runs playEndTune with 0 and with -1 and reads back the recorded tones: seven alternating ones of
// a tick each, then none.
TEST(PlayEndTune, SevenTicksOf1260And1530InTurn) {
    headless::HeadlessFrontEnd fe;
    testkit::runBody(fe, [] { playEndTune(0); });
    const double expected[] = {1260, 1530, 1260, 1530, 1260, 1530, 1260};
    ASSERT_EQ(fe.tones().size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(fe.tones()[i].frequencyHz, expected[i]);
        EXPECT_EQ(fe.tones()[i].length, platform::ticksToMicros(1));
    }

    // A fresh front-end, so the first run's seven tones can't spoil the check for silence.
    headless::HeadlessFrontEnd silent;
    testkit::runBody(silent, [] { playEndTune(-1); });
    EXPECT_TRUE(silent.tones().empty());
}

}  // namespace
