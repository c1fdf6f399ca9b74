// How the end of a replay is judged: by its own limits or its own breakdown,
// the recording is refused; killed or held from outside, the hall is at
// fault and verifies it again. First the judgement alone, from wait statuses
// and CPU times; then real replay processes (a stand-in that shuts itself
// in as a replay does) started by verifyInChild and killed, stopped or left
// to their CPU limit.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hall/sandbox.h"
#include "hall/verify.h"
#include "tests/support/tempfolder.h"

namespace {

using hall::Ending;

int exited(int code) { return code << 8; }
int signalled(int signal) { return signal; }
rusage cpu(double seconds) {
    rusage usage{};
    usage.ru_utime.tv_sec = static_cast<time_t>(seconds);
    usage.ru_utime.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(usage.ru_utime.tv_sec)) * 1e6);
    return usage;
}

TEST(ReplayEnding, IsJudgedByHowTheProcessEnded) {
    struct Case {
        const char* what;
        int status;
        double cpuSeconds;
        bool killedAtDeadline;
        Ending expected;
    };
    // The limit is 5 s of CPU: SIGXCPU at 5 s, SIGKILL at 6 s.
    const Case cases[] = {
        {"exited with its answer", exited(0), 0.2, false, Ending::answered},
        {"exited with an error", exited(1), 0.2, false, Ending::answered},
        {"its soft CPU limit", signalled(SIGXCPU), 5.0, false, Ending::pastItsLimits},
        {"its hard CPU limit", signalled(SIGKILL), 6.01, false, Ending::pastItsLimits},
        {"its file size limit", signalled(SIGXFSZ), 0.3, false, Ending::pastItsLimits},
        {"killed from outside", signalled(SIGKILL), 0.05, false, Ending::stoppedFromOutside},
        {"terminated from outside", signalled(SIGTERM), 0.05, false, Ending::stoppedFromOutside},
        {"stopped past its time on the clock", signalled(SIGKILL), 0.3, true, Ending::stoppedFromOutside},
        {"busy past its time on the clock", signalled(SIGKILL), 5.2, true, Ending::pastItsLimits},
        {"a forbidden system call", signalled(SIGSYS), 0.1, false, Ending::forbiddenCall},
        {"aborted", signalled(SIGABRT), 0.1, false, Ending::brokeDown},
        {"a bad memory access", signalled(SIGSEGV), 0.1, false, Ending::brokeDown},
        {"a bad instruction", signalled(SIGILL), 0.1, false, Ending::brokeDown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hall::classifyEnding(c.status, cpu(c.cpuSeconds), c.killedAtDeadline, hall::Limits{}), c.expected)
            << c.what;
}

// The stand-in's process, once it has worked a while: a child of this
// process running the stand-in with some CPU time spent (so it is shut in
// and spinning).
pid_t spinningStandIn() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        DIR* processes = ::opendir("/proc");
        while (const dirent* entry = processes == nullptr ? nullptr : ::readdir(processes)) {
            if (std::string(entry->d_name).find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream file(std::string("/proc/") + entry->d_name + "/stat");
            std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const std::size_t close = stat.rfind(')');
            if (stat.find("(replay_standin)") == std::string::npos || close == std::string::npos) continue;
            // After the name: state, parent, ... and the user and system
            // times in clock ticks as the 12th and 13th.
            std::istringstream fields(stat.substr(close + 2));
            std::string field[13];
            for (std::string& f : field) fields >> f;
            if (std::stol(field[1]) != ::getpid() || std::stol(field[11]) + std::stol(field[12]) < 10) continue;
            const auto found = static_cast<pid_t>(std::stol(entry->d_name));
            ::closedir(processes);
            return found;
        }
        if (processes != nullptr) ::closedir(processes);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

TEST(ReplayEnding, AKillOrStopFromOutsideIsTheHallsFault) {
    struct Case {
        const char* what;
        std::string recording;
        int cpuSeconds;
        int wallSeconds;
        int signal;  // sent once the replay is under way; 0 none
        bool hallFault;
        const char* verdict;
    };
    const Case cases[] = {
        {"answered", "", 5, 10, 0, false, "the stand-in's own refusal"},
        {"past its own CPU limit", "spin", 1, 10, 0, false,
         "the recording is refused: its replay went past the time or memory a real game needs"},
        {"killed from outside", "spin", 5, 10, SIGKILL, true, "the replay was stopped from outside"},
        {"stopped from outside", "spin", 5, 2, SIGSTOP, true, "the replay was stopped from outside"},
    };
    const TempFolder scratch;
    for (const Case& c : cases) {
        hall::Limits limits;
        limits.cpuSeconds = c.cpuSeconds;
        hall::Verification v;
        std::thread hall([&] {
            v = hall::verifyInChild(REPLAY_STANDIN, std::filesystem::current_path().string(), c.recording, limits,
                                    c.wallSeconds);
        });
        if (c.signal != 0) {
            const pid_t replay = spinningStandIn();
            EXPECT_GT(replay, 0) << c.what << ": no replay under way";
            if (replay > 0) ::kill(replay, c.signal);
        }
        hall.join();
        EXPECT_EQ(v.hallFault, c.hallFault) << c.what << ": " << v.verdict;
        EXPECT_EQ(v.verdict, c.verdict) << c.what;
        EXPECT_FALSE(v.accepted) << c.what;
    }
}

// A replay that cannot be shut in (an unprivileged hall on a kernel
// without Landlock) is not run, and verifying throws: neither the
// recording's verdict nor the hall's passing fault. As root, the changed
// root is wall enough, and it runs.
TEST(ReplayEnding, AReplayThatCannotBeShutInIsNotRun) {
    const TempFolder scratch;
    const std::string under = std::filesystem::current_path().string();
    if (::geteuid() == 0) {
        const hall::Verification v =
            hall::verifyInChild(REPLAY_STANDIN, under, "as without Landlock", hall::Limits{}, 10);
        EXPECT_EQ(v.verdict, "the stand-in's own refusal");
        return;
    }
    try {
        const hall::Verification v =
            hall::verifyInChild(REPLAY_STANDIN, under, "as without Landlock", hall::Limits{}, 10);
        ADD_FAILURE() << "replayed without walls: " << v.verdict;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no Landlock"), std::string::npos) << e.what();
    }
}

// A replay dies with the hall's thread that started it, also once it has
// become another user (which clears the signal that ends it so): left
// running, it would spend the machine's time for nobody.
TEST(ReplayEnding, AReplayDiesWithTheHallThreadThatStartedIt) {
    const TempFolder scratch;
    const int folder = hall::emptyReplayFolder(std::filesystem::current_path().string());
    int input[2], output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ASSERT_EQ(::write(input[1], "spin", 4), 4);
    ::close(input[1]);
    const char* const argv[] = {"replay_standin", nullptr};
    hall::ReplayStart start;
    start.program = REPLAY_STANDIN;
    start.argv = argv;
    start.folder = folder;
    start.input = input[0];
    start.output = output[1];
    pid_t replay = -1;
    std::thread hallThread([&] {
        replay = hall::startReplay(start);
        // Gone once the replay is shut in and working.
        spinningStandIn();
    });
    hallThread.join();
    ASSERT_GT(replay, 0);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(replay, &status, 0, &usage), replay);
    EXPECT_EQ(hall::classifyEnding(status, usage, false, start.limits), Ending::stoppedFromOutside)
        << "status " << status << ", " << usage.ru_utime.tv_sec << " s of CPU";
    for (const int fd : {input[0], output[0], output[1], folder}) ::close(fd);
}

}  // namespace

namespace {

// The hall's own replay program, behind walls that deny it every file and
// every call on files (fsync among them): a whole game and a cut one are
// judged as ever, and the replay leaves no file behind, in the folder the
// hall made for it or in the temporary folder.
TEST(ReplayEnding, TheReplayProgramVerifiesWithNoFileOfItsOwn) {
    const TempFolder scratch;
    const std::string under = std::filesystem::current_path().string();
    ASSERT_EQ(std::system((std::string(HALL_RECORDINGS) + " rec 1 >/dev/null").c_str()), 0);
    std::ifstream file("rec/game-1.varrec", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 1000u);
    const std::vector<std::string> before = scratch.names();
    const hall::Verification v = hall::verifyInChild(REPLAY_PROGRAM, under, whole, hall::Limits{}, 30);
    EXPECT_TRUE(v.accepted) << v.verdict;
    EXPECT_EQ(v.verdict.rfind("the replay matches the recording to its end", 0), 0u) << v.verdict;
    EXPECT_GT(v.game.score, 0);
    EXPECT_EQ(v.runKey.size(), 64u);
    EXPECT_EQ(v.play.size(), 64u);
    const hall::Verification cut =
        hall::verifyInChild(REPLAY_PROGRAM, under, whole.substr(0, whole.size() * 2 / 3), hall::Limits{}, 30);
    EXPECT_FALSE(cut.accepted);
    EXPECT_NE(cut.verdict.find("cut short"), std::string::npos) << cut.verdict;
    EXPECT_EQ(scratch.names(), before) << "a replay left a file";
}

}  // namespace
