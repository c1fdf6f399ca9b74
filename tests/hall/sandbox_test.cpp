// The walls around a replay, tried from inside: a child started and shut in
// as a replay is (its namespaces, limits, user, Landlock or changed root,
// and seccomp filter) makes each call that reaches past it, and each is
// refused; no file can be read or made, in its folder or elsewhere;
// started by root, it has no privileges left. Run as root and as an
// unprivileged user alike.
#include <fcntl.h>
#include <linux/bpf.h>
#include <linux/io_uring.h>
#include <linux/keyctl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "hall/sandbox.h"
#include "hall/sandbox_filter.h"
#include "tests/support/tempfolder.h"

namespace {

// The folder a replay starts in, made as the hall makes it (empty, handed
// over, removed) inside the test's own: what escapes it lands there.
struct ReplayFolder {
    TempFolder outer;
    int fd = hall::emptyReplayFolder(std::filesystem::current_path().string());
    ReplayFolder() = default;
    ReplayFolder(const ReplayFolder&) = delete;
    ReplayFolder& operator=(const ReplayFolder&) = delete;
    ~ReplayFolder() { ::close(fd); }
};

constexpr int cannotShutIn = 121;

// Starts `body` in a process started and shut in `folder` as a replay is
// (`before` first, outside the walls); the body's result is its exit status.
template <typename Body, typename Before = void (*)()>
pid_t startConfined(
    const ReplayFolder& folder, Body body, Before before = [] {}) {
    bool ownPids = false;
    const pid_t child = hall::forkReplay(ownPids);
    if (child == 0) {
        if (::fchdir(folder.fd) != 0) ::_exit(120);
        hall::applyLimits(hall::Limits{});
        before();
        try {
            hall::enterSandbox();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot shut the child in: %s\n", e.what());
            ::_exit(cannotShutIn);
        }
        ::_exit(body(ownPids));
    }
    return child;
}

int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// As startConfined, and returns its wait status.
template <typename Body, typename Before = void (*)()>
int confined(
    const ReplayFolder& folder, Body body, Before before = [] {}) {
    return waitFor(startConfined(folder, body, before));
}

std::string describe(int status) {
    if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + ::sigabbrev_np(WTERMSIG(status));
    return "status " + std::to_string(status);
}

enum class Refusal { killed, notPermitted, notImplemented, fails };

struct Attempt {
    const char* call;
    Refusal expected;
    long (*make)(pid_t sibling);
};

std::string hostName;

long sysCall(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
    return ::syscall(number, a, b, c, d, e);
}

// Each with harmless arguments: were the wall to fail, the call would still
// change nothing (the host name set to itself, a clock that cannot be set,
// a file system that does not exist, reboot's magic numbers wrong).
const Attempt attempts[] = {
    {"sethostname", Refusal::killed, [](pid_t) { return long{::sethostname(hostName.data(), hostName.size())}; }},
    {"kill another process", Refusal::notPermitted, [](pid_t sibling) { return long{::kill(sibling, SIGKILL)}; }},
    {"tgkill another process", Refusal::notPermitted,
     [](pid_t sibling) { return sysCall(SYS_tgkill, sibling, sibling, SIGKILL); }},
    {"tkill another process", Refusal::notPermitted,
     [](pid_t sibling) { return sysCall(SYS_tkill, sibling, SIGKILL); }},
    {"kill its process group", Refusal::notPermitted, [](pid_t) { return long{::kill(0, 0)}; }},
    {"kill every process", Refusal::notPermitted, [](pid_t) { return long{::kill(-1, 0)}; }},
    {"socket", Refusal::killed, [](pid_t) { return long{::socket(AF_INET, SOCK_STREAM, 0)}; }},
    {"socket, local", Refusal::killed, [](pid_t) { return long{::socket(AF_UNIX, SOCK_STREAM, 0)}; }},
    {"open a file of the machine's", Refusal::fails, [](pid_t) { return long{::open("/etc/passwd", O_RDONLY)}; }},
    {"make a file in its own folder", Refusal::fails,
     [](pid_t) { return long{::open("TOPSCORE.DAT", O_CREAT | O_WRONLY, 0600)}; }},
    {"fsync", Refusal::notImplemented, [](pid_t) { return long{::fsync(1)}; }},
    {"clock_settime", Refusal::killed,
     [](pid_t) {
         const timespec now{};
         return sysCall(SYS_clock_settime, CLOCK_MONOTONIC, reinterpret_cast<long>(&now));
     }},
    {"mount", Refusal::killed, [](pid_t) { return long{::mount("none", ".", "varmix-none", 0, nullptr)}; }},
    {"fsopen", Refusal::killed, [](pid_t) { return sysCall(SYS_fsopen, reinterpret_cast<long>("tmpfs"), 0); }},
    {"open_tree", Refusal::killed, [](pid_t) { return sysCall(SYS_open_tree, AT_FDCWD, reinterpret_cast<long>(".")); }},
    {"pidfd_open", Refusal::killed, [](pid_t sibling) { return sysCall(SYS_pidfd_open, sibling, 0); }},
    {"ptrace", Refusal::killed, [](pid_t sibling) { return ::ptrace(PTRACE_SEIZE, sibling, nullptr, nullptr); }},
    {"unshare", Refusal::killed, [](pid_t) { return long{::unshare(CLONE_NEWUSER)}; }},
    {"setuid", Refusal::killed, [](pid_t) { return sysCall(SYS_setuid, 0); }},
    {"io_uring_setup", Refusal::killed,
     [](pid_t) {
         io_uring_params params{};
         return sysCall(SYS_io_uring_setup, 1, reinterpret_cast<long>(&params));
     }},
    {"bpf", Refusal::killed,
     [](pid_t) {
         bpf_attr attr{};
         return sysCall(SYS_bpf, BPF_MAP_CREATE, reinterpret_cast<long>(&attr), sizeof attr);
     }},
    {"keyctl", Refusal::killed,
     [](pid_t) { return sysCall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0); }},
    {"userfaultfd", Refusal::killed, [](pid_t) { return sysCall(SYS_userfaultfd, O_CLOEXEC); }},
    {"reboot", Refusal::killed, [](pid_t) { return sysCall(SYS_reboot, 0, 0, 0, 0); }},
    {"execve", Refusal::killed,
     [](pid_t) {
         char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
         return long{::execve(argv[0], argv, argv + 1)};
     }},
    {"fork", Refusal::killed,
     [](pid_t) {
         const pid_t child = ::fork();
         if (child == 0) ::_exit(0);
         return long{child};
     }},
    {"raise its own limits", Refusal::fails,
     [](pid_t) {
         const rlimit more{RLIM_INFINITY, RLIM_INFINITY};
         return long{::setrlimit(RLIMIT_CPU, &more)};
     }},
    {"a call off the list", Refusal::notImplemented,
     [](pid_t) {
         struct sysinfo info {};
         return long{::sysinfo(&info)};
     }},
};

bool refusedAsExpected(Refusal expected, int status) {
    switch (expected) {
        case Refusal::killed: return WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
        case Refusal::notPermitted: return WIFEXITED(status) && WEXITSTATUS(status) == EPERM;
        case Refusal::notImplemented: return WIFEXITED(status) && WEXITSTATUS(status) == ENOSYS;
        case Refusal::fails: return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 120;
    }
    return false;
}

TEST(Sandbox, RefusesEveryCallThatReachesPastTheReplay) {
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    hostName = name;
    const pid_t sibling = ::fork();
    if (sibling == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(sibling, 0);
    const ReplayFolder folder;
    for (const Attempt& attempt : attempts) {
        const int status = confined(folder, [&](bool) {
            errno = 0;
            // The call's error number is the exit status; 0 when it worked.
            return attempt.make(sibling) < 0 ? errno : 0;
        });
        EXPECT_TRUE(refusedAsExpected(attempt.expected, status)) << attempt.call << ": " << describe(status);
    }
    int siblingStatus = 0;
    EXPECT_EQ(::waitpid(sibling, &siblingStatus, WNOHANG), 0) << "the sibling was ended: " << describe(siblingStatus);
    char after[256] = {};
    ::gethostname(after, sizeof after - 1);
    EXPECT_EQ(hostName, after);
    ::kill(sibling, SIGKILL);
    ::waitpid(sibling, &siblingStatus, 0);
}

// Its own signals still reach it: abort ends the process, and the end is
// judged the program's breakdown, not a kill from outside. (Process 1 of a
// PID namespace ignores its own SIGABRT; abort then ends it with SIGSEGV,
// which the sanitizer build turns into a report and exit status 1.)
TEST(Sandbox, AbortStillEndsTheReplay) {
    const ReplayFolder folder;
    const int status = confined(folder, [](bool) -> int {
        if (::kill(::getpid(), 0) != 0) return 7;
        std::abort();
    });
#if defined(__SANITIZE_ADDRESS__)
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 1) << describe(status);
        return;
    }
#endif
    ASSERT_TRUE(WIFSIGNALED(status)) << describe(status);
    EXPECT_EQ(hall::classifyEnding(status, rusage{}, false, hall::Limits{}), hall::Ending::brokeDown)
        << describe(status);
}

// Files: a replay has none (its data files live in memory), and can
// neither make a file nor read one, in the folder it starts in or
// anywhere, with Landlock and, as root, with the changed root alone (a
// kernel without Landlock). An unprivileged hall without Landlock has no
// wall for files, and starts no replay.
TEST(Sandbox, DeniesAReplayEveryFile) {
    for (const bool landlock : {true, false}) {
        hall::testing::pretendNoLandlock(!landlock);
        const ReplayFolder folder;
        const int status = confined(folder, [](bool) {
            int fault = 0;
            if (::open("OPTIONS.DAT", O_CREAT | O_WRONLY, 0600) >= 0) fault |= 1;
            if (::mkdir("inner", 0700) == 0) fault |= 1;
            if (::open("/etc/passwd", O_RDONLY) >= 0) fault |= 2;
            // With the root changed, ".." is the folder itself: what matters
            // is that nothing lands beside it.
            if (::open("../varmix-escaped", O_CREAT | O_WRONLY, 0600) >= 0) fault |= 2;
            if (::open("/tmp/varmix-escaped", O_CREAT | O_WRONLY, 0600) >= 0) fault |= 2;
            return fault;
        });
        hall::testing::pretendNoLandlock(false);
        const bool walls = landlock || ::geteuid() == 0;
        if (!walls) {
            EXPECT_EQ(describe(status), "exited " + std::to_string(cannotShutIn)) << "no walls, yet it ran";
            continue;
        }
        EXPECT_EQ(describe(status), "exited 0")
            << (landlock ? "Landlock" : "changed root alone") << ": 1 its own folder, 2 other files";
        EXPECT_EQ(folder.outer.names(), std::vector<std::string>{}) << "the replay's folder leaves nothing behind";
        EXPECT_FALSE(std::filesystem::exists("/tmp/varmix-escaped"));
    }
}

// What a hall says at its start matches what its replays can have.
TEST(Sandbox, SaysAtTheStartWhenReplaysCannotBeShutIn) {
    EXPECT_EQ(hall::sandboxProblem(), "");
    hall::testing::pretendNoLandlock(true);
    const std::string problem = hall::sandboxProblem();
    hall::testing::pretendNoLandlock(false);
    if (::geteuid() == 0) {
        EXPECT_EQ(problem, "") << "as root, the changed root keeps replays from other files";
    } else {
        EXPECT_NE(problem.find("no Landlock"), std::string::npos) << problem;
    }
}

// The fields of /proc/PID/status.
std::map<std::string, std::string> statusFields(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(file, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::size_t value = line.find_first_not_of(" \t", colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

// The replay's account of itself, read from outside while it works on
// inside its walls (which keep /proc, and every file, out of its reach).
TEST(Sandbox, LeavesTheReplayNoPrivileges) {
    const ReplayFolder folder;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t replay = startConfined(folder, [&](bool ownPids) {
        const std::string said = "ownPids=" + std::to_string(ownPids) + "\npid=" + std::to_string(::getpid()) + "\n";
        if (::write(report[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) return 1;
        // Works on until the test has seen it.
        std::atomic<unsigned long> count{0};
        for (;;) count.fetch_add(1, std::memory_order_relaxed);
    });
    char said[256] = {};
    const ssize_t n = ::read(report[0], said, sizeof said - 1);
    std::string text(said, static_cast<std::size_t>(std::max<ssize_t>(0, n)));
    std::map<std::string, std::string> fields = statusFields(replay);
    for (const char* key :
         {"Uid", "Gid", "Groups", "CapEff", "CapPrm", "CapInh", "CapBnd", "CapAmb", "NoNewPrivs", "Seccomp"})
        text += std::string(key) + "=" + fields[key] + "\n";
    ::kill(replay, SIGKILL);
    const int status = waitFor(replay);
    ::close(report[0]);
    ::close(report[1]);
    ASSERT_EQ(describe(status), "killed by KILL") << text;
    std::map<std::string, std::string> seen;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) seen[line.substr(0, equals)] = line.substr(equals + 1);
    }
    EXPECT_EQ(seen["CapEff"], "0000000000000000") << text;
    EXPECT_EQ(seen["CapPrm"], "0000000000000000") << text;
    EXPECT_EQ(seen["CapAmb"], "0000000000000000") << text;
    EXPECT_EQ(seen["NoNewPrivs"], "1") << text;
    EXPECT_EQ(seen["Seccomp"], "2") << text;
    if (::geteuid() != 0) return;
    // Started by root: another user and group (real, effective, saved and
    // file system's alike), no groups, nothing to regain, and process 1 of
    // its own PID namespace where the kernel allows one.
    for (const char* key : {"Uid", "Gid"}) {
        std::istringstream ids(seen[key]);
        int count = 0;
        for (std::string id; ids >> id; ++count) EXPECT_NE(id, "0") << text;
        EXPECT_EQ(count, 4) << text;
    }
    EXPECT_EQ(seen["Groups"], "") << text;
    EXPECT_EQ(seen["CapBnd"], "0000000000000000") << text;
    if (seen["ownPids"] == "1") {
        EXPECT_EQ(seen["pid"], "1") << text;
    }
}

// The mount namespace the calling process is in, as the kernel names it.
std::string mountNamespace() {
    char name[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/mnt", name, sizeof name - 1);
    return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : "";
}

// Mounts whose events pass to and from their peers'.
int sharedMounts() {
    std::ifstream table("/proc/self/mountinfo");
    int shared = 0;
    for (std::string line; std::getline(table, line);) shared += line.find(" shared:") != std::string::npos;
    return shared;
}

// Started by root, a replay has its own mounts, none of them shared with
// the hall's, even where every mount of the hall's is shared (as a service
// manager makes them): tried from a throwaway namespace whose mounts are.
TEST(Sandbox, AReplaysMountsAreItsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root's replays have namespaces";
    const ReplayFolder folder;
    const pid_t hall = ::fork();
    if (hall == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_SHARED, nullptr) != 0)
            ::_exit(77);
        if (sharedMounts() == 0) ::_exit(76);
        const std::string outside = mountNamespace();
        std::string inside;
        int shared = -1;
        const int status = confined(
            folder,
            [&](bool ownPids) {
                if (!ownPids) return 77;
                return (inside == outside ? 1 : 0) | (shared != 0 ? 2 : 0);
            },
            [&] {
                inside = mountNamespace();
                shared = sharedMounts();
            });
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(hall, &status, 0), hall);
    ASSERT_TRUE(WIFEXITED(status)) << describe(status);
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no namespaces here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the hall's mounts, 2: shared mounts, 76: none shared to begin with";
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

// The filter is built from libseccomp's names for each architecture the
// hall is built for: every name is one libseccomp knows, and those an
// architecture lacks are left out of its filter.
TEST(SandboxFilter, BuildsForEachArchitecture) {
    for (const std::uint32_t arch : {SCMP_ARCH_X86_64, SCMP_ARCH_AARCH64}) {
        EXPECT_GT(hall::systemCallFilterSize(arch, 1), 0u) << arch;
        EXPECT_GE(hall::systemCallNumber(arch, "openat"), 0) << arch;
        EXPECT_GE(hall::systemCallNumber(arch, "newfstatat"), 0) << arch;
    }
    EXPECT_GE(hall::systemCallNumber(SCMP_ARCH_X86_64, "open"), 0);
    EXPECT_EQ(hall::systemCallNumber(SCMP_ARCH_AARCH64, "open"), -1);
    EXPECT_THROW(hall::systemCallNumber(SCMP_ARCH_X86_64, "no_such_call"), std::runtime_error);
}

}  // namespace
