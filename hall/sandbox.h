// The walls around a replay of a stranger's recording: limits on the
// process's CPU time, memory, file sizes and open files, set before the
// replaying program starts; then, inside it, no files outside its own
// folder (Landlock) and no network, no new programs and no new processes (a
// seccomp filter).
#pragma once

#include <string>

namespace hall {

struct Limits {
    int cpuSeconds = 5;
    long long addressSpace = 512ll << 20;
    long long fileSize = 1ll << 20;
    int openFiles = 16;
};

// Sets the resource limits of the calling process. Only system calls: safe
// between fork and exec.
void applyLimits(const Limits& limits);

// Shuts the calling process in its current folder, for good. Returns what it
// could not do (an older kernel without Landlock), or empty; the seccomp
// filter is never left out.
std::string enterSandbox();

}  // namespace hall
