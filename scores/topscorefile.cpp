// TOPSCORE.DAT: the ten best scores as one line of numbers, highest first.
#include "scores/topscorefile.h"

#include "platform/console.h"

namespace {
// Stores the table as text; enterTopTen joins reading, ranking and writing under one hold on the
// file.
const Text fileName = "TOPSCORE.DAT";
}

TopTen readTopTen() {
    TopTen table{};
    DataFile file = openForReading(fileName);
    for (std::int32_t& place : table) place = readNumber(file);
    closeFile(file);
    return table;
}

void writeTopTen(const TopTen& table) {
    DataFile file = openForWriting(fileName);
    writeNumbers(file,
                 {table[0], table[1], table[2], table[3], table[4], table[5], table[6], table[7], table[8], table[9]});
    closeFile(file);
}

void enterTopTen(std::int32_t score) {
    holdDataFile(fileName);
    // The arguments are evaluated first, so readTopTen has closed the file before writeTopTen
    // opens it.
    writeTopTen(rankScore(readTopTen(), score));
    releaseDataFile(fileName);
}
