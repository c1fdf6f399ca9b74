// Opening the sound device through SDL, with the driver chosen by the
// environment as SDL reads it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sound/speaker.h"

TEST(Speaker, WithoutADeviceIsSilentAndSaysWhy) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string problem;
    auto sink = platform::openSpeaker(problem);
    ASSERT_NE(sink, nullptr);
    EXPECT_NE(dynamic_cast<platform::NullSink*>(sink.get()), nullptr);
    EXPECT_EQ(problem.rfind("cannot start SDL's audio (", 0), 0u) << problem;
    EXPECT_NE(problem.find("no-such-driver"), std::string::npos) << problem;
    sink->startTone(850, 0, 54925);
}

TEST(Speaker, WithADevicePlaysAndClosesWithoutComplaint) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string problem = "left over";
    auto sink = platform::openSpeaker(problem);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(dynamic_cast<platform::NullSink*>(sink.get()), nullptr);
    sink->startTone(850, 0, 54925);
    sink->startTone(1260, 54925, 54925);
    sink.reset();  // lets the tones finish, then closes the device
}
