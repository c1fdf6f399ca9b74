// Summaries of step intervals and the note on missed goals.
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

void Notes::missedWakeUps(const std::string& where, const WakeUps& wakeUps, double goal) {
    double sound = 0;
    const WakeUps::Thread* busiest = nullptr;
    for (const WakeUps::Thread& thread : wakeUps.threads) {
        if (isSoundThread(thread.name)) {
            sound += thread.perSecond;
        } else if (busiest == nullptr || thread.perSecond > busiest->perSecond) {
            busiest = &thread;
        }
    }
    char text[480];
    if (wakeUps.withoutSound <= goal) {
        std::snprintf(text, sizeof text,
                      "%s: %.1f wake-ups/s against %.1f; the program's own threads keep within it (%.1f/s), the "
                      "sound threads add %.1f/s: more than the tones need while they sound, or a device that "
                      "stays open long after the last",
                      where.c_str(), wakeUps.total, goal, wakeUps.withoutSound, sound);
    } else {
        const double rate = busiest ? busiest->perSecond : 0.0;
        std::snprintf(text, sizeof text,
                      "%s: %.1f wake-ups/s against %.1f; thread %s wakes %.1f/s, once every %.1f ms: it sleeps "
                      "shorter than the next change it could see; the sound threads add %.1f/s",
                      where.c_str(), wakeUps.total, goal, busiest ? busiest->name.c_str() : "?", rate,
                      rate > 0 ? 1000 / rate : 0.0, sound);
    }
    missed(text);
}

std::size_t Notes::print(const char* heading) const {
    if (missed_.empty()) {
        std::printf("%s: every goal met\n", heading);
        return 0;
    }
    std::printf("%s: %zu goal(s) missed\n", heading, missed_.size());
    for (const std::string& why : missed_) std::printf("  - %s\n", why.c_str());
    return missed_.size();
}

Interval summarise(const std::vector<double>& intervals, double expected) {
    Interval result;
    std::vector<double> deviations;
    for (const double d : intervals) {
        result.mean += d;
        // Early and late steps weigh the same, and the distance is taken from the expected
        // interval, not from the mean.
        deviations.push_back(std::fabs(d - expected));
    }
    // Leaves before the division; callers recognise this case by a count of 0.
    if (deviations.empty()) return result;
    result.count = deviations.size();
    result.mean /= static_cast<double>(deviations.size());
    std::sort(deviations.begin(), deviations.end());
    // With 300 values the index is 297, the third largest. Up to 100 values it is the last index,
    // so a single worst step sets the figure.
    result.p99Deviation = deviations[std::min(deviations.size() - 1, deviations.size() * 99 / 100)];
    return result;
}

}  // namespace bench
