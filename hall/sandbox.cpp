#include "hall/sandbox.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "hall/sandbox_filter.h"

namespace hall {

namespace {

std::atomic<bool> noLandlock{false};
// The namespaces of a replay started by root (see forkReplay).
constexpr int replayNamespaces = CLONE_NEWPID | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWNET;
// Set once the process is shut in, for the leak checker below.
std::atomic<bool> shutIn{false};

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// With the soft and hard limits equal, an unprivileged process cannot raise the value again.
void limit(int resource, rlim_t value) {
    const rlimit r{value, value};
    ::setrlimit(resource, &r);
}

// The user replays run as in a hall that runs as root.
struct Account {
    uid_t uid;
    gid_t gid;
    std::string name;
};

std::optional<Account> replayAccount() {
    for (const char* name : {"varmix-replay", "nobody"}) {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (::getpwnam_r(name, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && entry.pw_uid != 0 &&
            entry.pw_gid != 0)
            return Account{entry.pw_uid, entry.pw_gid, name};
    }
    return std::nullopt;
}

long landlockVersion() {
    if (noLandlock) return 0;
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 0 ? 0 : abi;
}

// Landlock's ruleset as its latest versions know it; the kernel reads as
// much of it as its version has.
struct Ruleset {
    std::uint64_t files = 0;
    std::uint64_t network = 0;  // version 4: binding and connecting TCP
    std::uint64_t scopes = 0;   // version 6: signals and abstract sockets
};

// Denies the process every file with Landlock: a ruleset that handles every
// right on files and allows none. False when the kernel has none.
bool denyEveryFile() {
    const long abi = landlockVersion();
    if (abi < 1) return false;
    // Version 1 knows the first thirteen rights on files, 2 moving between
    // folders, 3 truncating, 5 device ioctls.
    Ruleset ruleset;
    ruleset.files = (1ull << 13) - 1;
    if (abi >= 2) ruleset.files |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) ruleset.files |= 1ull << 14;
    if (abi >= 5) ruleset.files |= 1ull << 15;
    if (abi >= 4) ruleset.network = 0b11;
    if (abi >= 6) ruleset.scopes = 0b11;
    const std::size_t size = abi >= 6 ? sizeof ruleset : abi >= 4 ? 2 * sizeof(std::uint64_t) : sizeof(std::uint64_t);
    const int rulesetFd = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &ruleset, size, 0));
    if (rulesetFd < 0) throw std::runtime_error(failure("cannot make a Landlock ruleset"));
    if (::syscall(SYS_landlock_restrict_self, rulesetFd, 0) != 0)
        throw std::runtime_error(failure("cannot deny the replay the machine's files"));
    ::close(rulesetFd);
    return true;
}

bool noCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const __user_cap_data_struct& d : data)
        if (d.effective != 0 || d.permitted != 0 || d.inheritable != 0) return false;
    return ::prctl(PR_CAPBSET_READ, 0, 0, 0, 0) == 0;
}

bool hasCapabilities(std::initializer_list<int> wanted) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int cap : wanted)
        if ((data[cap / 32].effective & (1u << (cap % 32))) == 0) return false;
    return true;
}

// As root: the current folder (emptyReplayFolder's, removed) becomes the
// root of the process's files, and the process its owner, with no groups
// and no capabilities, for good.
void becomeFolderOwner() {
    struct stat here {};
    if (::stat(".", &here) != 0) throw std::runtime_error(failure("cannot see the replay folder"));
    if (here.st_uid == 0 || here.st_gid == 0)
        throw std::runtime_error("the replay folder belongs to root, and a replay never runs as root");
    if (::chroot(".") != 0 || ::chdir("/") != 0) throw std::runtime_error(failure("cannot change the replay's root"));
    // Capabilities are numbered from 0 up to the kernel's last.
    for (int cap = 0;; ++cap) {
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0) continue;
        if (errno == EINVAL && cap > CAP_SETPCAP) break;
        throw std::runtime_error(failure("cannot give up capabilities"));
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(here.st_gid, here.st_gid, here.st_gid) != 0 ||
        ::setresuid(here.st_uid, here.st_uid, here.st_uid) != 0)
        throw std::runtime_error(failure("cannot become the replay's user"));
    if (::getuid() == 0 || ::geteuid() == 0 || ::getgid() == 0 || !noCapabilities())
        throw std::runtime_error("the replay kept root's privileges");
    // The change of user cleared the signal that ends the replay with the
    // hall: set again, and if the hall died in between, its end of the
    // answer's pipe is closed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    pollfd answer{1, 0, 0};
    if (::poll(&answer, 1, 0) == 1 && (answer.revents & POLLERR) != 0) throw std::runtime_error("the hall is gone");
}

// Whether the process's CPU time reached its limit.
bool atCpuLimit(const rusage& usage, const Limits& limits) {
    const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // The kernel checks the limit at each clock tick: the time is at it or
    // past it by a tick; a tenth of a second allows for the split between
    // user and system time.
    return seconds >= limits.cpuSeconds - 0.1;
}

}  // namespace

void applyLimits(const Limits& limits) {
    // The soft CPU limit sends SIGXCPU, the hard one a second later SIGKILL
    // (which alone ends the first process of a PID namespace).
    const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds + 1)};
    ::setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space up front.
    limit(RLIMIT_AS, static_cast<rlim_t>(limits.addressSpace));
#endif
    limit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.fileSize));
    // Descriptors count from 0, so a limit of 16 allows 0 to 15, the standard streams included.
    limit(RLIMIT_NOFILE, static_cast<rlim_t>(limits.openFiles));
    limit(RLIMIT_CORE, 0);
}

std::string sandboxProblem() {
    if (::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) < 0)
        return "this kernel has no seccomp filters, without which a replay could make any system call";
    const bool landlock = landlockVersion() >= 1;
    if (::geteuid() != 0) {
        if (!landlock)
            return "this kernel offers no Landlock (Linux 5.13 or later, with landlock among its security modules), "
                   "and without it or root a replay cannot be kept from the machine's files";
        return {};
    }
    if (!replayAccount()) return "there is no user varmix-replay or nobody to run replays as instead of root";
    if (!hasCapabilities({CAP_CHOWN, CAP_SETUID, CAP_SETGID, CAP_SETPCAP, CAP_SYS_CHROOT}))
        return "the hall runs as root without the capabilities that hand a replay to another user "
               "(CAP_CHOWN, CAP_SETUID, CAP_SETGID, CAP_SETPCAP, CAP_SYS_CHROOT)";
    return {};
}

int emptyReplayFolder(const std::string& under) {
    std::string path = under.empty() || under.back() == '/' ? under : under + "/";
    path += "varmix-replay-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error(failure("cannot make a folder to replay in"));
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int opened = errno;
    std::string problem;
    if (folder < 0) {
        errno = opened;
        problem = failure("cannot open the folder to replay in");
    } else if (::geteuid() == 0) {
        static const std::optional<Account> account = replayAccount();
        if (!account)
            problem = "there is no user varmix-replay or nobody to run replays as";
        else if (::fchown(folder, account->uid, account->gid) != 0)
            problem = failure("cannot hand the replay folder to " + account->name);
    }
    ::rmdir(path.c_str());
    if (!problem.empty()) {
        if (folder >= 0) ::close(folder);
        throw std::runtime_error(problem);
    }
    return folder;
}

namespace {

// Its own copy of the mounts too, none of them shared with the machine's:
// nothing mounted on either side reaches the other. Where that is refused (a
// filter on mount calls, say), the replay has no right to mount anything
// either way.
void ownMounts() {
    if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

}  // namespace

pid_t forkReplay(bool& ownPids) {
    // Namespaces of its own hide the machine's processes, host name, IPC
    // and network from the replay. Only root may make them (a user
    // namespace would let anyone, but the replay's files would then belong
    // to no user it could write as); a kernel or container that refuses
    // them leaves the other walls. Raw clone: glibc's has no form that
    // returns twice like fork.
    ownPids = false;
    if (::geteuid() == 0) {
        const auto child =
            static_cast<pid_t>(::syscall(SYS_clone, replayNamespaces | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
        if (child == 0) ownMounts();
        if (child >= 0) {
            ownPids = true;
            return child;
        }
    }
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(failure("cannot start a replay"));
    return child;
}

namespace {

// What the new process needs, made before it starts.
struct ChildStart {
    const ReplayStart* start;
    const char* const* environment;
    pid_t parent;
    int nothing;
    bool ownPids;
    sigset_t mask;  // the caller's, given back before the exec
};

// The new process, up to its exec: only system calls, nothing written but
// its own stack.
int startChild(void* argument) {
    const ChildStart& c = *static_cast<const ChildStart*>(argument);
    const ReplayStart& start = *c.start;
    // A replay dies with the hall's thread that waits for it: left
    // running, it would spend the machine's time with nobody waiting for
    // its verdict. Out of sight in its own PID namespace, a parent that
    // died before this leaves it a closed standard input, and it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!c.ownPids && ::getppid() != c.parent) ::_exit(exitCannotStart);
    if (c.ownPids) ownMounts();
    if (::dup2(start.input, 0) < 0 || ::dup2(start.output, 1) < 0) ::_exit(exitCannotStart);
    if (c.nothing >= 0) ::dup2(c.nothing, 2);
    if (::fchdir(start.folder) != 0) ::_exit(exitCannotStart);
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    applyLimits(start.limits);
    // The hall's signal handlers are its own memory's: none may run here
    // once the signals are let through again.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL)
            ::signal(signal, SIG_DFL);
    }
    ::sigprocmask(SIG_SETMASK, &c.mask, nullptr);
    ::execve(start.program, const_cast<char* const*>(start.argv), const_cast<char* const*>(c.environment));
    ::_exit(exitCannotStart);
}

}  // namespace

pid_t startReplay(const ReplayStart& start) {
    const char* const environment[] = {nullptr};
    ChildStart c{&start, environment, ::getpid(), ::open("/dev/null", O_WRONLY | O_CLOEXEC), false, {}};
    // A copy of the caller, as a fork makes, not one that shares its memory
    // until its exec (as vfork does): such a one stopped from outside before
    // its exec held the hall's thread in the start for good, beyond the
    // replay's time limit, where a copy is ended at that limit like any
    // stopped replay. Signals wait meanwhile, so that no handler of the
    // hall's runs in it.
    constexpr std::size_t stackSize = 64 * 1024;
    void* stack = ::mmap(nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        if (c.nothing >= 0) ::close(c.nothing);
        throw std::runtime_error(failure("cannot start a replay"));
    }
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &c.mask);
    constexpr int shared = SIGCHLD;
    // Namespaces as forkReplay makes them.
    pid_t child = -1;
    if (::geteuid() == 0) {
        c.ownPids = true;
        child = ::clone(startChild, static_cast<char*>(stack) + stackSize, shared | replayNamespaces, &c);
    }
    if (child < 0) {
        c.ownPids = false;
        child = ::clone(startChild, static_cast<char*>(stack) + stackSize, shared, &c);
    }
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &c.mask, nullptr);
    ::munmap(stack, stackSize);
    if (c.nothing >= 0) ::close(c.nothing);
    errno = error;
    if (child < 0) throw std::runtime_error(failure("cannot start a replay"));
    return child;
}

void enterSandbox() {
    const bool root = ::geteuid() == 0;
    if (root) becomeFolderOwner();
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) throw std::runtime_error(failure("cannot give up privileges"));
    // Without Landlock, the changed root alone keeps root's replays from
    // files; nothing keeps an unprivileged hall's.
    if (!denyEveryFile() && !root)
        throw std::runtime_error(
            "this kernel offers no Landlock, and without it or root a replay cannot be kept "
            "from the machine's files");
    loadSystemCallFilter(::getpid());
    shutIn = true;
}

Ending classifyEnding(int status, const rusage& usage, bool killedAtDeadline, const Limits& limits) {
    const bool busy = atCpuLimit(usage, limits);
    // Past its time on the clock without its CPU time at the limit, it was
    // held back: stopped, or starved by a machine too busy.
    if (killedAtDeadline) return busy ? Ending::pastItsLimits : Ending::stoppedFromOutside;
    if (WIFEXITED(status)) return Ending::answered;
    if (!WIFSIGNALED(status)) return Ending::stoppedFromOutside;
    switch (WTERMSIG(status)) {
        case SIGXCPU:
        case SIGXFSZ: return Ending::pastItsLimits;
        // The hard CPU limit, or a kill from outside (the out-of-memory
        // killer's too): only the CPU time tells them apart.
        case SIGKILL: return busy ? Ending::pastItsLimits : Ending::stoppedFromOutside;
        case SIGSYS: return Ending::forbiddenCall;
        case SIGABRT:
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGTRAP: return Ending::brokeDown;
        default: return Ending::stoppedFromOutside;
    }
}

void testing::pretendNoLandlock(bool pretend) { noLandlock = pretend; }

}  // namespace hall

#if defined(__SANITIZE_ADDRESS__)
// The leak checker stops the process's threads from a thread of its own,
// with ptrace, reading /proc: three things a shut-in replay may not do (it
// would die of SIGSYS at its end). It is turned off there only; the replay's
// code is checked for leaks where the tests run it unconfined.
extern "C" int __lsan_is_turned_off() { return hall::shutIn ? 1 : 0; }
#endif
