// What the kernel counts for a running program: its threads, how often each
// went to sleep of its own accord (every such sleep ends in a wake-up), the
// CPU time they used and the memory the program holds resident.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

struct ThreadSample {
    pid_t tid = 0;
    std::string name;  // the thread's name, as the program or its libraries set it
    long long voluntarySwitches = 0;
    double cpuSeconds = 0;
};

// Every thread of process `pid` as it stands now.
std::vector<ThreadSample> sampleThreads(pid_t pid);

// CPU seconds of all the threads of `pid`.
double cpuSeconds(pid_t pid);

// A field of /proc/PID/status in kilobytes (VmRSS, VmHWM), or -1.
long statusKilobytes(pid_t pid, const std::string& field);

// Whether a thread serves the sound: the sound library's audio thread, which
// pulls samples from the program while the sound device is open, or the
// program's own thread that opens and closes the device.
bool isSoundThread(const std::string& name);

// Whether the sound library's audio thread runs: the device is open. It
// closes after a second with no tone.
bool soundDeviceOpen(pid_t pid);

// Wake-ups per second between two samples, summed over the threads and per
// thread; threads that started or ended in between count from zero.
struct WakeUps {
    struct Thread {
        std::string name;
        double perSecond = 0;
        double cpuShare = 0;  // percent of one core
    };
    double total = 0;
    double withoutSound = 0;
    double cpuShare = 0;
    std::vector<Thread> threads;
};

WakeUps wakeUpsBetween(const std::vector<ThreadSample>& before, const std::vector<ThreadSample>& after, double seconds);

// Prints the figure against its goal (at most `goal` a second, or under it
// when `strictlyUnder`) with one line per thread; returns whether it was met.
bool printWakeUps(const char* where, const WakeUps& wakeUps, double goal, bool strictlyUnder,
                  const std::string& goalText);

const char* verdict(bool met);

}  // namespace bench
