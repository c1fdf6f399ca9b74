// TOPSCORE.DAT: one line of the ten scores, highest first.
#pragma once

#include "scores/rank.h"

// Reading ends the program with the failure report when the file is missing,
// holds fewer than ten numbers or one beyond 32 bits.
TopTen readTopTen();
void writeTopTen(const TopTen& table);  // a table of zeros wipes the scores

// Enters `score` into TOPSCORE.DAT as one step: another game ending at the
// same moment waits, and neither score is lost. The table is read and ranked
// before the file is replaced, so a failure while reading leaves it as it was.
void enterTopTen(std::int32_t score);
