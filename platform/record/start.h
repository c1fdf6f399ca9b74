// What every recording of a program starts from, whichever front-end makes
// it: the header (the program, its version, the date, the data files' bytes
// as they stand in the current folder) and the names recordings are kept by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontend_main.h"
#include "platform/record/format.h"

namespace record {

// The program's data files as they stand in the data folder in use.
std::vector<DataFileAtStart> readDataFiles(const std::vector<std::string>& names);

// The header of a recording of `program` starting now.
Header headerFor(const Program& program);

// "varmix-2026-12-16-190512", the start of a kept recording's name.
std::string keptStem(const std::string& program, const WallClock& started);

// "STEM-unfinished.varrec", a kept recording's name while its program runs.
std::string unfinishedName(const std::string& stem);
// "STEM-score-1250" once a program with a score has ended; STEM without.
std::string scoredStem(const std::string& stem, std::optional<std::int64_t> score);

}  // namespace record
