// A run's whole record (screen, tones, files, time) compared with the record
// of the same run kept in a golden file. Set VARMIX_WRITE_GOLDEN=1 to write
// the file from this run instead, then read the difference before keeping it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

inline void expectGolden(const std::string& path, const std::string& record) {
    if (const char* write = std::getenv("VARMIX_WRITE_GOLDEN"); write != nullptr && std::string(write) == "1") {
        std::ofstream(path, std::ios::binary) << record;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "no golden file " << path << " (VARMIX_WRITE_GOLDEN=1 writes it)";
    const std::string golden{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (golden == record) return;
    // The first line that differs, then the whole record.
    std::istringstream a(golden), b(record);
    std::string lineA, lineB;
    int line = 0;
    for (;;) {
        ++line;
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) break;
        if (!moreA || !moreB || lineA != lineB) break;
    }
    ADD_FAILURE() << path << " differs from line " << line << ":\n  golden: " << lineA << "\n  now:    " << lineB
                  << "\nthe whole record now:\n"
                  << record;
}
