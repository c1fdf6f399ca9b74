// Gives the entries stored before the hall kept each game's play their
// play, by replaying their recordings in the sandbox as uploads are, one at
// a time and each in its own transaction: stopped at any moment, it goes on
// where it stopped when run again. Copies it finds stay on the board, for
// the operator to judge: it names them.
#pragma once

#include <cstdio>
#include <string>

#include "hall/store.h"

namespace hall {

struct FingerprintTally {
    int given = 0;       // entries that took their play
    int repeats = 0;     // entries whose game another entry holds
    int unreplayed = 0;  // entries whose replay gave no play now (left for another run)
};

// Writes a line to `progress` for each entry.
FingerprintTally fingerprintEntries(Store& store, const std::string& program, const std::string& scratch,
                                    std::FILE* progress);

}  // namespace hall
