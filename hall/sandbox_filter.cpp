// The system calls a replay may make, and what becomes of the others.
//
// The allowed calls were found by tracing replays of every kind of recording
// the hall's tests make (accepted, refused, cut short, of the other program)
// with strace -f, from the filter's loading to the process's end
// (scripts/replay-syscalls); a few that glibc makes on other paths of the
// same functions (on another clock source, in abort, on a machine whose
// glibc prefers another call for the same work) are added beside them. A
// replay opens no file, so no call on files is allowed. The
// names are libseccomp's, resolved for the filter's architecture: a name
// that architecture does not have ("open", "stat" on arm64) is left out.
#include "hall/sandbox_filter.h"

#include <seccomp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string>

namespace hall {

namespace {

constexpr const char* allowedCalls[] = {
    // Its memory.
    "brk",
    "mmap",
    "munmap",
    // Its answer on standard output, which stdio looks at first; no file
    // besides: its data files live in memory.
    "write",
    "newfstatat",
    "fstat",
    // Once-only initialisations of the libraries it uses, its clock on a
    // machine whose clock source the vDSO cannot read, and its end.
    "futex",
    "clock_gettime",
    "gettimeofday",
    "time",
    "restart_syscall",
    "exit",
    "exit_group",
    // abort, on a failed assertion or an exception out of bounds: the
    // signal it raises at itself (its target checked below).
    "rt_sigprocmask",
    "rt_sigaction",
    "rt_sigreturn",
    "getpid",
    "gettid",
};

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build's own: its runtime's memory and signal stack, and
// UndefinedBehaviorSanitizer's check of whether an object's memory can be
// read (to check its type) by writing it to a pipe of its own. A pipe no
// other process holds reaches nothing.
constexpr std::array<const char*, 4> sanitizerCalls{"pipe2", "close", "madvise", "sigaltstack"};
#else
constexpr std::array<const char*, 0> sanitizerCalls{};
#endif

// Calls that only reach past the process, to other processes, the kernel's
// state, the machine or the network: no replay makes them, so one that does
// is ended on the spot (SIGSYS), and the kernel's audit log names the call.
constexpr const char* fatalCalls[] = {
    // Other processes.
    "ptrace",
    "process_vm_readv",
    "process_vm_writev",
    "process_madvise",
    "pidfd_open",
    "pidfd_getfd",
    "pidfd_send_signal",
    "rt_sigqueueinfo",
    "rt_tgsigqueueinfo",
    "kcmp",
    // New processes and programs.
    "fork",
    "vfork",
    "clone",
    "clone3",
    "execve",
    "execveat",
    // Mounts, namespaces, credentials.
    "mount",
    "umount",
    "umount2",
    "fsopen",
    "fsconfig",
    "fsmount",
    "fspick",
    "move_mount",
    "open_tree",
    "mount_setattr",
    "pivot_root",
    "chroot",
    "unshare",
    "setns",
    "setuid",
    "setgid",
    "setreuid",
    "setregid",
    "setresuid",
    "setresgid",
    "setgroups",
    "setfsuid",
    "setfsgid",
    "capset",
    "name_to_handle_at",
    "open_by_handle_at",
    // The kernel and the machine.
    "bpf",
    "perf_event_open",
    "keyctl",
    "add_key",
    "request_key",
    "userfaultfd",
    "io_uring_setup",
    "io_uring_enter",
    "io_uring_register",
    "kexec_load",
    "kexec_file_load",
    "init_module",
    "finit_module",
    "delete_module",
    "reboot",
    "swapon",
    "swapoff",
    "sethostname",
    "setdomainname",
    "clock_settime",
    "clock_adjtime",
    "adjtimex",
    "settimeofday",
    "stime",
    "syslog",
    "acct",
    "quotactl",
    "iopl",
    "ioperm",
    "personality",
    "setrlimit",
    // The network.
    "socket",
    "socketpair",
    "connect",
    "bind",
    "listen",
    "accept",
    "accept4",
    "sendto",
    "sendmsg",
    "sendmmsg",
    "recvfrom",
    "recvmsg",
    "recvmmsg",
};

// Signals go to the process itself only (abort raises SIGABRT so): to
// another, the call fails.
constexpr const char* signalCalls[] = {"kill", "tkill", "tgkill"};

class Filter {
public:
    explicit Filter(std::uint32_t arch) : context_(::seccomp_init(SCMP_ACT_ERRNO(ENOSYS))) {
        if (context_ == nullptr) throw std::runtime_error("cannot make a seccomp filter");
        // A call through another architecture's entry (32-bit x86 on amd64)
        // ends the process, as the fatal calls do.
        check(::seccomp_attr_set(context_, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS));
        if (arch != SCMP_ARCH_NATIVE && arch != ::seccomp_arch_native()) {
            check(::seccomp_arch_add(context_, arch));
            check(::seccomp_arch_remove(context_, SCMP_ARCH_NATIVE));
        }
        arch_ = arch == SCMP_ARCH_NATIVE ? ::seccomp_arch_native() : arch;
    }
    ~Filter() { ::seccomp_release(context_); }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // The call's number on the filter's architecture, or -1 when it has
    // none; a name libseccomp does not know is a mistake in the lists.
    int number(const char* name) const {
        const int call = ::seccomp_syscall_resolve_name_arch(arch_, name);
        if (call == __NR_SCMP_ERROR) throw std::runtime_error(std::string("no system call is named ") + name);
        return call < 0 ? -1 : call;
    }
    void add(std::uint32_t action, const char* name) {
        if (const int call = number(name); call >= 0) check(::seccomp_rule_add(context_, action, call, 0));
    }
    void addForPid(std::uint32_t action, const char* name, scmp_compare op, pid_t self) {
        const int call = number(name);
        if (call >= 0)
            check(::seccomp_rule_add(context_, action, call, 1, SCMP_A0(op, static_cast<scmp_datum_t>(self))));
    }
    scmp_filter_ctx context() const { return context_; }

private:
    static void check(int result) {
        if (result != 0) throw std::runtime_error("cannot make the seccomp filter: error " + std::to_string(-result));
    }
    scmp_filter_ctx context_;
    std::uint32_t arch_ = 0;
};

void fill(Filter& filter, pid_t self) {
    for (const char* name : allowedCalls) filter.add(SCMP_ACT_ALLOW, name);
    for (const char* name : sanitizerCalls) filter.add(SCMP_ACT_ALLOW, name);
    for (const char* name : fatalCalls) filter.add(SCMP_ACT_KILL_PROCESS, name);
    for (const char* name : signalCalls) {
        filter.addForPid(SCMP_ACT_ALLOW, name, SCMP_CMP_EQ, self);
        filter.addForPid(SCMP_ACT_ERRNO(EPERM), name, SCMP_CMP_NE, self);
    }
}

}  // namespace

void loadSystemCallFilter(pid_t self) {
    Filter filter(SCMP_ARCH_NATIVE);
    fill(filter, self);
    if (const int failed = ::seccomp_load(filter.context()); failed != 0)
        throw std::runtime_error("cannot load the seccomp filter: error " + std::to_string(-failed));
}

std::size_t systemCallFilterSize(std::uint32_t arch, pid_t self) {
    Filter filter(arch);
    fill(filter, self);
    const int program = ::memfd_create("varmix-hall-filter", MFD_CLOEXEC);
    if (program < 0) throw std::runtime_error("cannot export the seccomp filter");
    const int failed = ::seccomp_export_bpf(filter.context(), program);
    const off_t size = ::lseek(program, 0, SEEK_END);
    ::close(program);
    if (failed != 0) throw std::runtime_error("cannot export the seccomp filter: error " + std::to_string(-failed));
    return static_cast<std::size_t>(size);
}

int systemCallNumber(std::uint32_t arch, const char* name) { return Filter(arch).number(name); }

}  // namespace hall
