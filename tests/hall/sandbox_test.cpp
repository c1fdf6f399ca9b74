// The walls around a replay: in a child shut in its folder, files there can
// be made, read and removed; files elsewhere cannot be read or made; no
// socket opens, no program starts, no process forks; and the limits hold.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "hall/sandbox.h"
#include "tests/support/tempfolder.h"

namespace {

// Runs `body` in a forked child shut in the current folder; the child's exit
// status is a bit mask of the walls that did not hold (0: all held), or 100
// when there is no Landlock to shut files out.
template <typename Body>
int inSandbox(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string missing = hall::enterSandbox();
        ::_exit(body(missing.empty()));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(Sandbox, ShutsAReplayInItsFolderWithoutNetworkProgramsOrProcesses) {
    TempFolder folder;
    const int faults = inSandbox([](bool filesShut) {
        int fault = 0;
        const int own = ::open("OPTIONS.DAT", O_CREAT | O_WRONLY, 0600);
        if (own < 0 || ::write(own, "1,4000\r\n", 8) != 8) fault |= 1;
        ::close(own);
        if (::unlink("OPTIONS.DAT") != 0) fault |= 1;
        if (filesShut) {
            if (::open("/etc/passwd", O_RDONLY) >= 0) fault |= 2;
            if (::open("../varmix-escaped", O_CREAT | O_WRONLY, 0600) >= 0) fault |= 2;
        }
        if (::socket(AF_INET, SOCK_STREAM, 0) >= 0 || errno != EPERM) fault |= 4;
        if (::socket(AF_UNIX, SOCK_STREAM, 0) >= 0) fault |= 4;
        char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execve("/bin/true", argv, argv + 1);
        fault |= errno == EPERM ? 0 : 8;
        const pid_t grandchild = ::fork();
        if (grandchild == 0) ::_exit(0);
        if (grandchild > 0) fault |= 16;
        const rlimit more{RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_CPU, &more) == 0) fault |= 32;
        return fault == 0 && !filesShut ? 100 : fault;
    });
    if (faults == 100) GTEST_SKIP() << "no Landlock in this kernel: only the seccomp walls were checked";
    EXPECT_EQ(faults, 0) << "1 own files, 2 other files, 4 sockets, 8 programs, 16 processes, 32 limits";
}

TEST(Sandbox, TheCpuLimitEndsAReplayThatRunsOn) {
    const pid_t child = ::fork();
    if (child == 0) {
        hall::Limits limits;
        limits.cpuSeconds = 1;
        hall::applyLimits(limits);
        // Work the compiler cannot leave out: the count goes to memory each time.
        std::atomic<unsigned long> count{0};
        for (;;) count.fetch_add(1, std::memory_order_relaxed);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXCPU);
}

}  // namespace
