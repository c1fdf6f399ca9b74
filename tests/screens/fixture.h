// Expected screens for tests: texts with their colours at given cells, every
// other cell blank white on black. A comparison with the program's screen
// names the rows that differ, both ways, with their colours.
//
// Usable by the tests of every folder:
//   ExpectedScreen expected;
//   expected.text(3, 30, "G A M E   O P T I O N S", 11, 0);
//   expected.frame(2, 27, 29, 3, 15, 0, ExpectedScreen::doubleLine);
//   EXPECT_TRUE(sameScreen(expected, frontEnd.screen()));
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/screen.h"

namespace fixture {

struct ExpectedCell {
    unsigned char character = ' ';
    int foreground = 7;  // 16-31: the blinking form of foreground - 16
    int background = 0;
};

class ExpectedScreen {
public:
    enum LineStyle { singleLine, doubleLine };

    // `text` in code page 437, starting at (row, column), on one row.
    ExpectedScreen& text(int row, int column, const std::string& text, int foreground, int background) {
        for (std::size_t i = 0; i < text.size(); ++i)
            at(row, column + static_cast<int>(i)) = {static_cast<unsigned char>(text[i]), foreground, background};
        return *this;
    }

    // `count` copies of one character.
    ExpectedScreen& run(int row, int column, int count, char glyph, int foreground, int background) {
        return text(row, column, std::string(static_cast<std::size_t>(count), glyph), foreground, background);
    }

    // A frame of box lines over rows top to top + rows - 1 and columns left to
    // left + width - 1, blank inside in the frame's colours.
    ExpectedScreen& frame(int top, int left, int width, int rows, int foreground, int background, LineStyle style) {
        const bool twin = style == doubleLine;
        const char horizontal = twin ? '\xCD' : '\xC4';
        const char vertical = twin ? '\xBA' : '\xB3';
        const std::string inside(static_cast<std::size_t>(width - 2), horizontal);
        text(top, left, (twin ? "\xC9" : "\xDA") + inside + (twin ? "\xBB" : "\xBF"), foreground, background);
        for (int row = top + 1; row < top + rows - 1; ++row) {
            text(row, left, std::string(1, vertical), foreground, background);
            run(row, left + 1, width - 2, ' ', foreground, background);
            text(row, left + width - 1, std::string(1, vertical), foreground, background);
        }
        text(top + rows - 1, left, (twin ? "\xC8" : "\xC0") + inside + (twin ? "\xBC" : "\xD9"), foreground,
             background);
        return *this;
    }

    const ExpectedCell& cell(int row, int column) const { return cells_[index(row, column)]; }

private:
    static std::size_t index(int row, int column) {
        if (row < 1 || row > 25 || column < 1 || column > 80) {
            ADD_FAILURE() << "expected cell outside the screen: row " << row << ", column " << column;
            return 0;
        }
        return static_cast<std::size_t>((row - 1) * 80 + column - 1);
    }
    ExpectedCell& at(int row, int column) { return cells_[index(row, column)]; }

    std::array<ExpectedCell, 2000> cells_{};
};

// Codes 0 and 32 both show as an empty cell.
inline bool sameCell(const ExpectedCell& expected, const platform::Cell& actual) {
    const auto blankOf = [](unsigned c) { return c == 0 ? 32u : c; };
    const bool blink = expected.foreground >= 16;
    return blankOf(expected.character) == blankOf(actual.character) &&
           (expected.foreground & 15) == actual.foreground && expected.background == actual.background &&
           blink == actual.blink;
}

inline std::string colourOf(int foreground, int background, bool blink) {
    char text[16];
    std::snprintf(text, sizeof text, "%d/%d%s", foreground, background, blink ? "*" : "");
    return text;
}

// Passes when every cell matches; otherwise lists each differing row as the
// expected and the actual text, and the first columns whose colours differ.
inline ::testing::AssertionResult sameScreen(const ExpectedScreen& expected, const platform::Screen& actual) {
    std::string report;
    for (int row = 1; row <= 25; ++row) {
        std::string want, have, colours;
        bool differs = false;
        for (int column = 1; column <= 80; ++column) {
            const ExpectedCell& e = expected.cell(row, column);
            const platform::Cell& a = actual.cell(row, column);
            want += static_cast<char>(e.character == 0 ? ' ' : e.character);
            have += static_cast<char>(a.character == 0 ? ' ' : a.character);
            if (sameCell(e, a)) continue;
            differs = true;
            if (colours.size() < 200)
                colours += " col " + std::to_string(column) + ": " +
                           colourOf(e.foreground & 15, e.background, e.foreground >= 16) + " vs " +
                           colourOf(a.foreground, a.background, a.blink);
        }
        if (!differs) continue;
        char label[8];
        std::snprintf(label, sizeof label, "%02d", row);
        report += std::string("row ") + label + " expected |" + platform::cp437ToUtf8(want) + "|\n";
        report += std::string("row ") + label + " actual   |" + platform::cp437ToUtf8(have) + "|\n";
        report += "  cells (expected vs actual):" + colours + "\n";
    }
    if (report.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen differs:\n" << report;
}

}  // namespace fixture
