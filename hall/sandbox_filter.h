// The seccomp filter of a replay: an allow-list of the system calls a replay
// makes. Of the others, those that reach past the process end it (SIGSYS);
// the rest fail with ENOSYS ("Function not implemented", which no allowed
// call ever answers, so a verdict that quotes it points here); signals to
// another process fail with EPERM.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace hall {

// Loads the filter into the calling process, for good. `self` is the
// process's own number as it sees it (1 in a PID namespace of its own).
// Throws when it cannot.
void loadSystemCallFilter(pid_t self);

// For the tests: the size of the filter's BPF program for `arch` (a
// SCMP_ARCH_ value), which shows that every name resolves there; and a
// call's number there, or -1 when it has none.
std::size_t systemCallFilterSize(std::uint32_t arch, pid_t self);
int systemCallNumber(std::uint32_t arch, const char* name);

}  // namespace hall
