// The bare reference for the game's pace: sleeps to absolute deadlines a
// fixed interval apart and writes one byte at each, so that whoever reads its
// output can time its steps exactly as it times the game's.
//
// Usage: reference_sleeper INTERVAL_MICROSECONDS SECONDS
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: reference_sleeper INTERVAL_MICROSECONDS SECONDS\n");
        return 2;
    }
    const long long intervalNs = std::atoll(argv[1]) * 1000;
    const double seconds = std::atof(argv[2]);
    if (intervalNs <= 0 || seconds <= 0) {
        std::fprintf(stderr, "reference_sleeper: the interval and the duration must be positive\n");
        return 2;
    }
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long steps = static_cast<long long>(seconds * 1e9 / static_cast<double>(intervalNs));
    for (long long step = 0; step < steps; ++step) {
        const long long ns = deadline.tv_nsec + intervalNs;
        deadline.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
        deadline.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
        }
        if (write(STDOUT_FILENO, ".", 1) != 1) return 1;
    }
    return 0;
}
