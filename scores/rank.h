// The top ten table and the ranking of a score into it.
#pragma once

#include <array>
#include <cstdint>

using TopTen = std::array<std::int32_t, 10>;  // place 1 first

// The table with `score` entered: below every equal score, the 10th dropping out.
TopTen rankScore(const TopTen& table, std::int32_t score);
