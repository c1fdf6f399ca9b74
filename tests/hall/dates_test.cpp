// The recording's start is shown as the player's claim only where it could
// be true.
#include <gtest/gtest.h>

#include "hall/dates.h"

namespace {

struct Case {
    const char* played;
    const char* received;
    bool shown;
};

TEST(Dates, ARecordingsStartIsShownOnlyWhereItCouldBeTrue) {
    const Case cases[] = {
        {"2026-12-18 09:30:00", "2026-12-18 10:00:00", true},   // played half an hour before
        {"2026-12-16 10:00:00", "2027-03-01 00:00:00", true},   // the format's first day
        {"2026-12-18 23:30:00", "2026-12-18 10:00:00", true},   // a local time up to 14 hours ahead of UTC
        {"2026-12-19 00:00:01", "2026-12-18 10:00:00", false},  // after the upload, even at UTC+14
        {"2031-01-01 00:00:00", "2026-12-18 10:00:00", false},  // years ahead
        {"1999-12-18 10:00:00", "2026-12-18 10:00:00", false},  // before recordings existed
        {"2026-01-01 00:00:00", "2026-12-18 10:00:00", false},  {"0000-01-01 00:00:00", "2026-12-18 10:00:00", false},
        {"2026-02-30 10:00:00", "2026-12-18 10:00:00", false},  // no such day
        {"2026-12-17 25:00:00", "2026-12-18 10:00:00", false},  // no such hour
        {"2026-12-17 10:00", "2026-12-18 10:00:00", false},     // not a full time
        {"2026-12-17 10:00:00x", "2026-12-18 10:00:00", false}, {"2026-12-17 10:00:00", "", false},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> shown = hall::plausibleStart(c.played, c.received);
        EXPECT_EQ(shown.has_value(), c.shown) << c.played << " received " << c.received;
        if (shown) {
            EXPECT_EQ(*shown, c.played);
        }
    }
}

}  // namespace
