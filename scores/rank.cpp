// Ranking a score into the top ten: ties go to the older entry.
#include "scores/rank.h"

TopTen rankScore(const TopTen& table, std::int32_t score) {
    TopTen ranked = table;
    for (std::size_t place = 0; place < table.size(); ++place) {
        if (table[place] < score) {
            // The places from here move down one; the old 10th drops out.
            for (std::size_t below = place + 1; below < table.size(); ++below) ranked[below] = table[below - 1];
            ranked[place] = score;
            break;
        }
    }
    return ranked;
}
