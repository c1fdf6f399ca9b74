// Ranking a score into the top ten: strictly greater scores move in, ties go
// to the older entry, the 10th place drops out.
#include <gtest/gtest.h>

#include <limits>

#include "scores/rank.h"

namespace {

// Hands rankScore a table of ten scores in falling order and one new score, and compares the whole
// returned table, so a wrong place, a lost entry or a wrong shift shows in one comparison. The
// tables here are const and shared by many cases, so one case cannot alter another's numbers. No
// file or screen takes part.
const TopTen thousands{10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000};
const TopTen zeros{};
constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();

struct RankCase {
    const char* what;
    TopTen table;
    std::int32_t score;
    TopTen ranked;
};

class RankScore : public ::testing::TestWithParam<RankCase> {};

TEST_P(RankScore, EntersTheScoreBelowEveryEqualOne) {
    const RankCase& c = GetParam();
    EXPECT_EQ(rankScore(c.table, c.score), c.ranked) << c.what;
}

// For example, 1500 beats only the tenth of the thousands, takes its place and drops 1000; 1000
// itself ties with the tenth, would come eleventh, and leaves the table unchanged. In the last
// case -2 goes below the -2 already there and above -3, and -7 drops out.
INSTANTIATE_TEST_SUITE_P(
    Cases, RankScore,
    ::testing::Values(
        RankCase{"new best", thousands, 20000, {20000, 10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000}},
        RankCase{"tie goes below", thousands, 9000, {10000, 9000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000}},
        RankCase{"tie with the best", thousands, 10000, {10000, 10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000}},
        RankCase{"tenth place", thousands, 1500, {10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1500}},
        RankCase{"equal to the tenth", thousands, 1000, thousands}, RankCase{"just below", thousands, 999, thousands},
        RankCase{"zero", thousands, 0, thousands}, RankCase{"zero into zeros", zeros, 0, zeros},
        RankCase{"any score over zeros", zeros, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        RankCase{"negative under zeros", zeros, -5, zeros},
        RankCase{"largest score", thousands, most, {most, 10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000}},
        RankCase{"smallest score", TopTen{least, least, least, least, least, least, least, least, least, least}, least,
                 TopTen{least, least, least, least, least, least, least, least, least, least}},
        RankCase{"over negatives", TopTen{5, 3, 0, -1, -2, -3, -4, -5, -6, -7}, -2,
                 TopTen{5, 3, 0, -1, -2, -2, -3, -4, -5, -6}}));

}  // namespace
