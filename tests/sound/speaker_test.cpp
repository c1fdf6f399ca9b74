// Opening the sound device through SDL, with the driver chosen by the
// environment as SDL reads it, and closing it while no tone plays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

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

namespace {
// Threads of this process whose names SDL gives its audio threads.
int soundLibraryThreads() {
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind("SDLAudio", 0) == 0) ++count;
    }
    return count;
}

bool within(std::chrono::seconds deadline, const std::function<bool()>& happened) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!happened()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
}  // namespace

// On each driver: the disk driver warns on standard error at every open, and
// a reopen while the program runs must not write that over its screen.
TEST(Speaker, ClosesTheDeviceWhileNoTonePlaysAndOpensItQuietlyForTheNext) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("speaker-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("SDL_DISKAUDIOFILE", (folder / "samples.raw").c_str(), 1);
    for (const char* driver : {"dummy", "disk"}) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        // Standard error into a file for the while.
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        const int said = open((folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(said, 0);
        dup2(said, STDERR_FILENO);
        close(said);

        std::string problem;
        auto sink = platform::openSpeaker(problem);
        EXPECT_EQ(problem, "") << driver;
        // SDL's audio thread names itself once it runs.
        EXPECT_TRUE(within(std::chrono::seconds(10), [] { return soundLibraryThreads() == 1; }))
            << driver << ": no device's thread";
        sink->startTone(850, 0, 54925);
        EXPECT_TRUE(within(std::chrono::seconds(10), [] { return soundLibraryThreads() == 0; }))
            << driver << ": the device is still open after a silence";
        sink->startTone(850, 5'000'000, 54925);
        EXPECT_TRUE(within(std::chrono::seconds(10), [] { return soundLibraryThreads() == 1; }))
            << driver << ": the device did not open for the next tone";
        sink.reset();
        EXPECT_EQ(soundLibraryThreads(), 0) << driver;

        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::ifstream written(folder / "stderr");
        const std::string text{std::istreambuf_iterator<char>(written), {}};
        EXPECT_EQ(text, "") << driver;
    }
    std::filesystem::remove_all(folder);
}
