/*
 * Confines a process in two stages. applyLimits sets resource limits and belongs before the
 * program is started; enterSandbox is called by the running program and shuts it in with Landlock
 * and seccomp. The order is fixed, since the filter forbids both starting programs and changing
 * limits. A kernel without Landlock is reported in the returned text, while other failures in
 * enterSandbox throw.
 */
#include "hall/sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hall {

namespace {

// With the soft and hard limits equal, an unprivileged process cannot raise the value again.
void limit(int resource, rlim_t value) {
    const rlimit r{value, value};
    ::setrlimit(resource, &r);
}

// Landlock's rights on files, by the version of its interface the kernel
// offers: 1 the first thirteen, 2 moving between folders, 3 truncating.
std::uint64_t fileRights(long abi) {
    // Bits 0 to 12. A kernel refuses a ruleset that names rights it does not know, so later ones
    // are added by version: 1 gives 0x1fff, 2 gives 0x3fff, and 3 or newer 0x7fff.
    std::uint64_t rights = (1ull << 13) - 1;
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= 1ull << 14;  // LANDLOCK_ACCESS_FS_TRUNCATE
    return rights;
}

std::string confineToCurrentFolder() {
    // With this flag the call makes no ruleset but returns the interface's version.
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return std::string("no Landlock in this kernel: ") + std::strerror(errno);
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs = fileRights(abi);
    const int rulesetFd = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
    if (rulesetFd < 0) throw std::runtime_error(std::string("cannot make a Landlock ruleset: ") + std::strerror(errno));
    landlock_path_beneath_attr here{};
    // Rights that are handled but not granted by a rule are denied, so granting them all for this
    // folder alone closes the rest of the file system to new opens. Files already open stay
    // usable.
    here.allowed_access = ruleset.handled_access_fs;
    here.parent_fd = ::open(".", O_PATH | O_CLOEXEC);
    if (here.parent_fd < 0 || ::syscall(SYS_landlock_add_rule, rulesetFd, LANDLOCK_RULE_PATH_BENEATH, &here, 0) != 0 ||
        ::syscall(SYS_landlock_restrict_self, rulesetFd, 0) != 0)
        throw std::runtime_error(std::string("cannot confine the replay to its folder: ") + std::strerror(errno));
    ::close(here.parent_fd);
    ::close(rulesetFd);
    return {};
}

// Every call that reaches past the process fails with "not permitted".
void filterSystemCalls() {
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) throw std::runtime_error("cannot make a seccomp filter");
    // Denying clone and clone3 stops new threads as well, so a program that needs threads must
    // start them earlier.
    const int denied[] = {
        SCMP_SYS(socket),
        SCMP_SYS(socketpair),
        SCMP_SYS(connect),
        SCMP_SYS(bind),
        SCMP_SYS(listen),
        SCMP_SYS(accept),
        SCMP_SYS(accept4),
        SCMP_SYS(sendto),
        SCMP_SYS(sendmsg),
        SCMP_SYS(sendmmsg),
        SCMP_SYS(recvmsg),
        SCMP_SYS(execve),
        SCMP_SYS(execveat),
        SCMP_SYS(fork),
        SCMP_SYS(vfork),
        SCMP_SYS(clone),
        SCMP_SYS(clone3),
        SCMP_SYS(ptrace),
        SCMP_SYS(process_vm_readv),
        SCMP_SYS(process_vm_writev),
        SCMP_SYS(kill),
        SCMP_SYS(mount),
        SCMP_SYS(umount2),
        SCMP_SYS(chroot),
        SCMP_SYS(pivot_root),
        SCMP_SYS(unshare),
        SCMP_SYS(setns),
        SCMP_SYS(keyctl),
        SCMP_SYS(bpf),
        SCMP_SYS(perf_event_open),
        SCMP_SYS(userfaultfd),
        SCMP_SYS(io_uring_setup),
        SCMP_SYS(personality),
        SCMP_SYS(symlink),
        SCMP_SYS(symlinkat),
        SCMP_SYS(link),
        SCMP_SYS(linkat),
        SCMP_SYS(mknod),
        SCMP_SYS(mknodat),
        SCMP_SYS(setrlimit),
        SCMP_SYS(prlimit64),
    };
    int failed = 0;
    // Each call returns zero or a negative error, so the combined value is zero when all have
    // succeeded. The 0 at the end sets no condition on the arguments.
    for (const int call : denied) failed |= ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0);
    failed |= ::seccomp_load(filter);
    ::seccomp_release(filter);
    if (failed != 0) throw std::runtime_error("cannot load the seccomp filter");
}

}  // namespace

void applyLimits(const Limits& limits) {
    // The soft CPU limit sends SIGXCPU, the hard one a second later SIGKILL.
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

std::string enterSandbox() {
    // Without privileges of its own, a process may restrict itself with Landlock or seccomp only
    // after this step, so it comes first. It cannot be undone.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        throw std::runtime_error(std::string("cannot give up privileges: ") + std::strerror(errno));
    std::string missing = confineToCurrentFolder();
    filterSystemCalls();
    return missing;
}

}  // namespace hall
