// The header of a new recording and the names recordings are kept by.
#include "platform/record/start.h"

#include <cstdio>

#include "platform/datafolder.h"
#include "platform/hostclock.h"

#ifndef VARMIX_VERSION
// Taken only when the build does not define the macro itself, so headerFor always has a text to
// store.
#define VARMIX_VERSION "unknown"
#endif

namespace record {

std::vector<DataFileAtStart> readDataFiles(const std::vector<std::string>& names) {
    std::vector<DataFileAtStart> files;
    for (const std::string& name : names) {
        DataFileAtStart file;
        file.name = name;
        std::string ignored;
        if (auto bytes = platform::dataFolder().read(name, ignored, false)) {
            file.present = true;
            file.bytes = std::move(*bytes);
        }
        files.push_back(std::move(file));
    }
    return files;
}

Header headerFor(const Program& program) {
    Header header;
    header.program = program.name;
    header.version = VARMIX_VERSION;
    header.started = platform::localWallClock();
    header.files = readDataFiles(program.dataFiles);
    return header;
}

std::string keptStem(const std::string& program, const WallClock& started) {
    // Whole seconds; the fraction is cut off, not rounded.
    const long long seconds = started.sinceMidnight / 1'000'000;
    char text[64];
    // For 68712 seconds the three parts are 68712 / 3600 = 19, 1145 % 60 = 5 and 68712 % 60 = 12,
    // giving "190512". The zero padding makes names of one program sort by date.
    std::snprintf(text, sizeof text, "-%04d-%02d-%02d-%02lld%02lld%02lld", started.year, started.month, started.day,
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
    return program + text;
}

std::string unfinishedName(const std::string& stem) { return stem + "-unfinished.varrec"; }

// Tests whether there is a score, not its value: a score of 0 still gives "-score-0".
std::string scoredStem(const std::string& stem, std::optional<std::int64_t> score) {
    return score ? stem + "-score-" + std::to_string(*score) : stem;
}

}  // namespace record
