// The walls around a replay of a stranger's recording. The replay runs in a
// process of its own, started with limits on its CPU time, memory, file
// sizes and open files; a hall that runs as root starts it in PID, UTS, IPC,
// network and mount namespaces of its own. Inside, before it reads a byte of
// the recording, the process shuts itself in: as root it changes its root to
// an empty folder that is already removed (nothing is in it, nothing can be
// made in it) and becomes the folder's owner, an unprivileged user, with no
// capabilities; Landlock denies it every file; and a seccomp filter allows
// only the system calls a replay makes (hall/sandbox_filter.h). A replay
// needs no file: its data files live in memory. A replay is never run with
// fewer walls: where they cannot be built, it is not run.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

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

// Why replays cannot be shut in on this machine (no seccomp; no Landlock in
// a hall that is not root; no user to run them as in one that is), or
// empty. For the hall to say at its start: the walls are built anew for
// each replay, and a replay that cannot have them all is not run.
std::string sandboxProblem();

// The folder replays start in: made in `under`, handed (when the hall runs
// as root) to the user replays run as (`varmix-replay` if the machine has
// one, else `nobody`), opened and removed at once, so that it leaves
// nothing on disk and takes no file. Returns it open; throws when it
// cannot. One serves every replay.
int emptyReplayFolder(const std::string& under);

// How a replay process is started. Everything here is made before the
// start: in between, the parent's other threads may hold any lock.
struct ReplayStart {
    const char* program = nullptr;  // this program's own file
    const char* const* argv = nullptr;
    int folder = -1;  // its current folder (emptyReplayFolder)
    int input = -1;   // becomes its standard input
    int output = -1;  // becomes its standard output
    Limits limits;
};

// Pre-exec failures, as exit statuses of the replay process.
inline constexpr int exitCannotStart = 125;
// The replay could not shut itself in (replayChildMain says why).
inline constexpr int exitCannotConfine = 3;

// Starts a replay process as fork does (returns 0 in it, its number in the
// caller): in PID, UTS, IPC, network and (private) mount namespaces of its
// own when the hall runs as root and the kernel allows; `ownPids` tells whether it has its
// own PID namespace, where it is process 1. Only system calls in the new
// process until it execs. Throws when no process can be started.
pid_t forkReplay(bool& ownPids);

// Starts a replay process in the namespaces forkReplay makes, set up as
// `start` says, which dies with the calling thread. Returns its number;
// throws when no process can be started.
pid_t startReplay(const ReplayStart& start);

// Shuts the calling process in its current folder, for good (see above).
// Throws what it could not do; after a throw the process must not replay.
void enterSandbox();

// How a replay process ended, from its wait status and its resource use.
enum class Ending {
    answered,            // it exited: its answer says the rest
    pastItsLimits,       // its own CPU, memory or file limit ended it
    brokeDown,           // it crashed or aborted
    forbiddenCall,       // the seccomp filter ended it
    stoppedFromOutside,  // killed or held by something else: no verdict
};
// `killedAtDeadline`: the hall killed it when its time on the clock ran out.
Ending classifyEnding(int status, const rusage& usage, bool killedAtDeadline, const Limits& limits);

namespace testing {
// Behaves as on a kernel without Landlock, in this process and those it
// forks, so that the tests see what such a machine does. Only takes walls
// away from what is checked, never from a replay: one that then cannot be
// shut in is not run.
void pretendNoLandlock(bool pretend);
}  // namespace testing

}  // namespace hall
