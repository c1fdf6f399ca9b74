// Reads /proc/PID/task/*/status and /proc/PID/task/*/schedstat.
#include "proc_stats.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace bench {
namespace {

// The value of a "Field:\tvalue ..." line of a status file, or -1.
long long statusField(const std::filesystem::path& status, const std::string& field) {
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line)) {
        // The colon is compared along with the name and the match must start the line, so
        // "voluntary_ctxt_switches" does not pick up the "nonvoluntary_ctxt_switches" line.
        if (line.compare(0, field.size() + 1, field + ":") != 0) continue;
        std::istringstream value(line.substr(field.size() + 1));
        long long number = -1;
        value >> number;
        return number;
    }
    return -1;
}

double schedstatSeconds(const std::filesystem::path& task) {
    std::ifstream in(task / "schedstat");
    // The first number in schedstat is the time spent on the CPU in nanoseconds. If the file
    // cannot be opened, the zero set here stands and the thread counts as 0 s.
    double ns = 0;
    in >> ns;
    return ns / 1e9;
}

}  // namespace

std::vector<ThreadSample> sampleThreads(pid_t pid) {
    std::vector<ThreadSample> threads;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    // With the error code passed, a task folder that cannot be opened gives an empty loop and so
    // an empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        ThreadSample sample;
        try {
            sample.tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
        } catch (const std::exception&) {
            continue;
        }
        std::ifstream comm(entry.path() / "comm");
        std::getline(comm, sample.name);
        sample.voluntarySwitches = statusField(entry.path() / "status", "voluntary_ctxt_switches");
        if (sample.voluntarySwitches < 0) continue;  // the thread ended while being read
        sample.cpuSeconds = schedstatSeconds(entry.path());
        threads.push_back(sample);
    }
    return threads;
}

double cpuSeconds(pid_t pid) {
    double total = 0;
    // Only threads alive at the moment of the call are listed, so the sum can fall between two
    // calls when a thread ends.
    for (const ThreadSample& thread : sampleThreads(pid)) total += thread.cpuSeconds;
    return total;
}

long statusKilobytes(pid_t pid, const std::string& field) {
    // Reading the number stops at the "kB" that follows it; -1 for an absent field passes through
    // unchanged.
    return static_cast<long>(statusField("/proc/" + std::to_string(pid) + "/status", field));
}

// Searching backwards from position 0 can only match at the start, which makes this a prefix test;
// the second name must match in full.
bool isSoundThread(const std::string& name) { return name.rfind("SDLAudio", 0) == 0 || name == "sound-keeper"; }

bool soundDeviceOpen(pid_t pid) {
    // This does not use isSoundThread, because "sound-keeper" would then count as an open device
    // too.
    for (const ThreadSample& thread : sampleThreads(pid))
        if (thread.name.rfind("SDLAudio", 0) == 0) return true;
    return false;
}

WakeUps wakeUpsBetween(const std::vector<ThreadSample>& before, const std::vector<ThreadSample>& after,
                       double seconds) {
    std::map<pid_t, const ThreadSample*> earlier;
    // The map points into `before`, which must stay unchanged until the loop below is done.
    for (const ThreadSample& thread : before) earlier[thread.tid] = &thread;
    WakeUps result;
    for (const ThreadSample& thread : after) {
        const auto found = earlier.find(thread.tid);
        // A thread new since the first sample has its whole count taken as the difference. One
        // that is only in `before` is never visited and adds nothing.
        const long long switches =
            thread.voluntarySwitches - (found == earlier.end() ? 0 : found->second->voluntarySwitches);
        const double cpu = thread.cpuSeconds - (found == earlier.end() ? 0 : found->second->cpuSeconds);
        // 50 switches and 0.02 s of CPU over 10 s give 5 wake-ups a second and 0.2 percent.
        // `seconds` must be above zero.
        WakeUps::Thread line{thread.name, static_cast<double>(switches) / seconds, cpu / seconds * 100};
        result.total += line.perSecond;
        // Only the wake-up rate is split this way; the CPU share below includes the sound threads.
        if (!isSoundThread(thread.name)) result.withoutSound += line.perSecond;
        result.cpuShare += line.cpuShare;
        result.threads.push_back(line);
    }
    return result;
}

bool printWakeUps(const char* where, const WakeUps& wakeUps, double goal, bool strictlyUnder,
                  const std::string& goalText) {
    // A total of exactly 1 meets "at most 1" but misses "under 1".
    const bool met = strictlyUnder ? wakeUps.total < goal : wakeUps.total <= goal;
    std::printf("  wake-ups %s: %.2f /s, CPU %.3f %% of one core (goal: %s) %s\n", where, wakeUps.total,
                wakeUps.cpuShare, goalText.c_str(), verdict(met));
    std::printf("    %zu threads:", wakeUps.threads.size());
    for (const WakeUps::Thread& thread : wakeUps.threads)
        std::printf(" %s%s %.2f/s %.3f%%;", thread.name.c_str(), isSoundThread(thread.name) ? " (sound)" : "",
                    thread.perSecond, thread.cpuShare);
    std::printf(" without the sound thread %.2f/s\n", wakeUps.withoutSound);
    return met;
}

const char* verdict(bool met) { return met ? "goal met" : "GOAL MISSED"; }

}  // namespace bench
