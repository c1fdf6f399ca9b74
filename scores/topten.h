// The top ten table, TOPSCORE.DAT and its screen.
#pragma once

#include <array>
#include <cstdint>

using TopTen = std::array<std::int32_t, 10>;

// The table with `score` entered: below every equal score, the 10th dropping out.
TopTen rankScore(const TopTen& table, std::int32_t score);
void updateTopTen(std::int32_t score);
