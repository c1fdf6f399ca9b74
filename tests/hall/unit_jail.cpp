// Runs a program under a service unit's system-call restrictions, as
// systemd would load them, for a machine whose PID 1 is not systemd:
//
//   unit_jail NAMES FAMILIES [--mdwe] -- PROGRAM ARGS...
//
// NAMES is a file of the system calls the unit allows, one a line (the
// expanded SystemCallFilter=); any other call fails with EPERM, as under
// SystemCallErrorNumber=EPERM. FAMILIES is a comma-separated list of the
// address families RestrictAddressFamilies= allows (AF_INET,AF_INET6,...);
// a socket of another family fails with EAFNOSUPPORT. --mdwe is
// MemoryDenyWriteExecute=: memory mapped writable and executable at once,
// or made executable later, fails with EPERM. Only the native
// architecture is allowed. The caller drops the user and capabilities
// (setpriv) first, as systemd does before it loads the filter.
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::map<std::string, int> families = {{"AF_UNIX", AF_UNIX},
                                             {"AF_INET", AF_INET},
                                             {"AF_INET6", AF_INET6},
                                             {"AF_NETLINK", AF_NETLINK},
                                             {"AF_PACKET", AF_PACKET}};

int fail(const std::string& what) {
    std::fprintf(stderr, "unit_jail: %s\n", what.c_str());
    return 125;
}

}  // namespace

int main(int argc, char** argv) {
    const bool mdwe = argc > 3 && std::strcmp(argv[3], "--mdwe") == 0;
    const int dashes = mdwe ? 4 : 3;
    if (argc < dashes + 2 || std::strcmp(argv[dashes], "--") != 0)
        return fail("usage: unit_jail NAMES FAMILIES [--mdwe] -- PROGRAM ARGS...");
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (filter == nullptr) return fail("seccomp_init failed");
    std::ifstream names(argv[1]);
    if (!names) return fail(std::string("cannot read ") + argv[1]);
    int allowed = 0;
    for (std::string name; std::getline(names, name);) {
        if (name.empty() || name == "socket") continue;
        if (mdwe && (name == "mmap" || name == "mprotect" || name == "pkey_mprotect")) continue;
        const int call = seccomp_syscall_resolve_name(name.c_str());
        // The sets name calls of other architectures too.
        if (call == __NR_SCMP_ERROR || call < 0) continue;
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) != 0) return fail("cannot allow " + name);
        ++allowed;
    }
    std::set<std::string> allowedFamilies;
    std::istringstream listed(argv[2]);
    for (std::string family; std::getline(listed, family, ',');) {
        if (families.count(family) == 0) return fail("unknown address family " + family);
        allowedFamilies.insert(family);
    }
    for (const auto& [name, family] : families) {
        const scmp_datum_t number = static_cast<scmp_datum_t>(family);
        const uint32_t action = allowedFamilies.count(name) ? SCMP_ACT_ALLOW : SCMP_ACT_ERRNO(EAFNOSUPPORT);
        if (seccomp_rule_add(filter, action, SCMP_SYS(socket), 1, SCMP_A0(SCMP_CMP_EQ, number)) != 0)
            return fail("cannot add the rule for sockets of " + name);
    }
    if (mdwe) {
        // As systemd words it: a mapping may be writable or executable, not
        // both; nothing is made executable after it is mapped.
        const auto without = [](scmp_datum_t bit) { return SCMP_A2(SCMP_CMP_MASKED_EQ, bit, 0); };
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, without(PROT_EXEC)) != 0 ||
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, without(PROT_WRITE)) != 0 ||
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1, without(PROT_EXEC)) != 0 ||
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(pkey_mprotect), 1, without(PROT_EXEC)) != 0)
            return fail("cannot add the rules of MemoryDenyWriteExecute");
    }
    if (allowed == 0) return fail("no system calls to allow");
    if (seccomp_load(filter) != 0) return fail("cannot load the filter");
    seccomp_release(filter);
    ::execv(argv[dashes + 1], argv + dashes + 1);
    return fail(std::string("cannot run ") + argv[dashes + 1] + ": " + std::strerror(errno));
}
