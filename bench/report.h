// The goals' verdicts and a closing note that says which goals missed and
// what the figures show about why.
#pragma once

#include <string>
#include <vector>

#include "proc_stats.h"

namespace bench {

class Notes {
public:
    void missed(const std::string& why) { missed_.push_back(why); }
    // A missed wake-up goal explained by where the wake-ups came from.
    void missedWakeUps(const std::string& where, const WakeUps& wakeUps, double goal);
    // Prints the note; returns how many goals missed.
    std::size_t print(const char* heading) const;

private:
    std::vector<std::string> missed_;
};

struct Interval {
    double mean = 0;
    double p99Deviation = 0;  // seconds from the expected interval
    std::size_t count = 0;
};

Interval summarise(const std::vector<double>& intervals, double expected);

}  // namespace bench
