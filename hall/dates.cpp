#include "hall/dates.h"

#include <chrono>
#include <cstdio>

namespace hall {

namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

// A "YYYY-MM-DD HH:MM:SS" of a real day and time, as seconds since 1970.
std::optional<sys_seconds> parseTime(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char end = 0;
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &end) != 6)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    return std::chrono::sys_days(date) + seconds(hour * 3600 + minute * 60 + second);
}

constexpr seconds mostAheadOfUtc{14 * 3600};

}  // namespace

std::optional<std::string> plausibleStart(const std::string& played, const std::string& received) {
    const std::optional<sys_seconds> start = parseTime(played);
    const std::optional<sys_seconds> upload = parseTime(received);
    const std::optional<sys_seconds> first = parseTime(std::string(firstRecordingDay) + " 00:00:00");
    if (!start || !upload || *start < *first - mostAheadOfUtc || *start > *upload + mostAheadOfUtc) return std::nullopt;
    return played;
}

}  // namespace hall
