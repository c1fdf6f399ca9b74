// The top ten table, TOPSCORE.DAT and its screen.
#pragma once

#include <array>
#include <cstdint>

using TopTen = std::array<std::int32_t, 10>;  // place 1 first

// The table with `score` entered: below every equal score, the 10th dropping out.
TopTen rankScore(const TopTen& table, std::int32_t score);

// TOPSCORE.DAT: one line of the ten scores, highest first. Reading ends the
// program with the failure report when the file is missing, holds fewer than
// ten numbers or one beyond 32 bits.
TopTen readTopTen();
void writeTopTen(const TopTen& table);  // a table of zeros wipes the scores

// Whether a press at pixel (x, y) ends the top ten screen: rows 22-24,
// columns 75-79, the tick box and one column beside it on either side.
bool onTickBox(int x, int y);

// Enters the score, rewrites TOPSCORE.DAT and shows the table until the tick
// mark is clicked or Escape pressed. Leaves the table on the screen.
void updateTopTen(std::int32_t score);
