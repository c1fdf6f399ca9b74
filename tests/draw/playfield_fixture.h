// The game screen as its layout table gives it, for the tests of the
// playfield and of the play drawn on it.
#pragma once

#include <string>
#include <utility>

#include "tests/support/screen.h"

namespace playfieldfixture {

using testkit::ExpectedScreen;

// Code page 437 line pieces.
inline const std::string H1 = "\xC4", V1 = "\xB3";  // single
inline const std::string H2 = "\xCD", V2 = "\xBA";  // double
inline const std::string block = "\xDB";

// A row of the Blue Grid from column 7 to 79: `left`, then `cross` at columns
// 11, 15, ..., 75, `right` at 79, double lines between.
inline void gridRow(ExpectedScreen& s, int row, const std::string& left, const std::string& cross,
                    const std::string& right) {
    s.run(row, 7, 73, H2[0], 1, 0);
    s.text(row, 7, left, 1, 0);
    for (int column = 11; column <= 75; column += 4) s.text(row, column, cross, 1, 0);
    s.text(row, 79, right, 1, 0);
}

inline void idleLane(ExpectedScreen& s, int row) {
    s.text(row, 8, " * ", 8, 0);
    for (int cell = 2; cell <= 18; ++cell) s.text(row, 4 * cell + 4, block + block + block, 8, 0);
}

// The starting screen as the layout table gives it.
inline ExpectedScreen startingPlayfield() {
    ExpectedScreen s = testkit::ExpectedScreen();
    // Top-left frame, 15/0, empty inside.
    s.text(1, 1, "\xDA" + H1 + H1 + H1 + "\xBF", 15, 0);
    s.text(2, 1, V1, 15, 0);
    s.run(2, 2, 3, '\0', 15, 0);
    s.text(2, 5, V1, 15, 0);
    s.text(3, 1, "\xC0" + H1 + H1 + H1 + "\xD9", 15, 0);
    // Status bar, 1/7.
    s.run(1, 7, 73, H2[0], 1, 7);
    s.text(1, 7, "\xC9", 1, 7);
    s.text(1, 27, "\xCB", 1, 7);
    s.text(1, 59, "\xCB", 1, 7);
    s.text(1, 79, "\xBB", 1, 7);
    s.run(2, 8, 71, '\0', 1, 7);
    for (int column : {7, 27, 59, 79}) s.text(2, column, V2, 1, 7);
    s.text(2, 10, "MIN:", 0, 7);
    s.text(2, 18, "SEC:", 0, 7);
    s.text(2, 32, "TIME OUTS REMAINING:", 0, 7);
    s.text(2, 54, "5", 4, 7);
    s.text(2, 62, "SCORE:", 0, 7);
    s.run(3, 7, 73, H2[0], 1, 7);
    s.text(3, 7, "\xC8", 1, 7);
    s.text(3, 27, "\xCA", 1, 7);
    s.text(3, 59, "\xCA", 1, 7);
    s.text(3, 79, "\xBC", 1, 7);
    // Title column, 1/0, with THE and VARMIX in 10/0.
    s.text(4, 1, "\xDA" + H1 + H1 + H1 + "\xBF", 1, 0);
    for (int row = 5; row <= 23; ++row) {
        s.text(row, 1, V1, 1, 0);
        s.run(row, 2, 3, '\0', 1, 0);
        s.text(row, 5, V1, 1, 0);
    }
    s.text(24, 1, "\xC0" + H1 + H1 + H1 + "\xD9", 1, 0);
    const std::pair<int, const char*> letters[] = {{5, "T"},  {7, "H"},  {9, "E"},  {13, "V"}, {15, "A"},
                                                   {17, "R"}, {19, "M"}, {21, "I"}, {23, "X"}};
    for (auto [row, letter] : letters) s.text(row, 3, letter, 10, 0);
    // The Blue Grid and the idle lanes.
    gridRow(s, 4, "\xC9", "\xCB", "\xBB");
    for (int row = 5; row <= 23; row += 2) {
        for (int column = 7; column <= 79; column += 4) s.text(row, column, V2, 1, 0);
        idleLane(s, row);
    }
    for (int row = 6; row <= 22; row += 2) gridRow(s, row, "\xCC", "\xCE", "\xB9");
    gridRow(s, 24, "\xC8", "\xCA", "\xBC");
    return s;
}

}  // namespace playfieldfixture
