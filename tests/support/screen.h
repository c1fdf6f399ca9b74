// Expected screens for the tests of both programs: cells written from the
// layout tables and compared with the program's screen; a failure names each
// row that differs with its text and colours, expected and actual.
//
//   testkit::ExpectedScreen expected;  // blank, white on black
//   expected.text(3, 30, "G A M E   O P T I O N S", 11, 0);
//   expected.frame(2, 27, 29, 3, 15, 0, testkit::ExpectedScreen::doubleLine);
//   EXPECT_TRUE(testkit::sameScreen(expected, frontEnd.screen()));
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/screen.h"

namespace testkit {

using platform::Cell;
using platform::Screen;

// How closely a screen must match what was expected.
enum class Likeness {
    exact,        // every code and attribute; codes 0 and 32 differ
    blanksAlike,  // codes 0 and 32 both blank; the colours as written
    asSeen,       // as the eye sees a cell: a blank one shows only its background
};

class ExpectedScreen {
public:
    enum LineStyle { singleLine, doubleLine };

    // Every cell blank (code 32) in these colours: by default white on black,
    // as after clearing the screen in 7 on 0.
    explicit ExpectedScreen(int foreground = 7, int background = 0) {
        for (Cell& cell : cells_) cell = makeCell(' ', foreground, background);
    }

    // Code page 437 `text` from (row, column) on one row. A foreground of 16
    // to 31 is foreground - 16 blinking, as the programs set it.
    ExpectedScreen& text(int row, int column, std::string_view text, int foreground, int background) {
        for (std::size_t i = 0; i < text.size(); ++i)
            at(row, column + static_cast<int>(i)) = makeCell(text[i], foreground, background);
        return *this;
    }

    // `count` copies of one character.
    ExpectedScreen& run(int row, int column, int count, char glyph, int foreground, int background) {
        return text(row, column, std::string(static_cast<std::size_t>(count), glyph), foreground, background);
    }

    // A frame of box lines over rows top to top + rows - 1 and columns left to
    // left + width - 1, blank inside (code 32) in the frame's colours.
    ExpectedScreen& frame(int top, int left, int width, int rows, int foreground, int background, LineStyle style) {
        const bool twin = style == doubleLine;
        const char horizontal = twin ? '\xCD' : '\xC4';
        const std::string vertical(1, twin ? '\xBA' : '\xB3');
        const std::string inside(static_cast<std::size_t>(width - 2), horizontal);
        text(top, left, (twin ? "\xC9" : "\xDA") + inside + (twin ? "\xBB" : "\xBF"), foreground, background);
        for (int row = top + 1; row < top + rows - 1; ++row) {
            text(row, left, vertical, foreground, background);
            run(row, left + 1, width - 2, ' ', foreground, background);
            text(row, left + width - 1, vertical, foreground, background);
        }
        text(top + rows - 1, left, (twin ? "\xC8" : "\xC0") + inside + (twin ? "\xBC" : "\xD9"), foreground,
             background);
        return *this;
    }

    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }

private:
    static Cell makeCell(char character, int foreground, int background) {
        Cell cell;
        cell.character = static_cast<std::uint8_t>(character);
        cell.foreground = static_cast<std::uint8_t>(foreground & 15);
        cell.background = static_cast<std::uint8_t>(background);
        cell.blink = foreground >= 16;
        return cell;
    }
    static std::size_t index(int row, int column) {
        if (row < 1 || row > 25 || column < 1 || column > 80) {
            ADD_FAILURE() << "expected cell outside the screen: row " << row << ", column " << column;
            return 0;
        }
        return static_cast<std::size_t>((row - 1) * 80 + column - 1);
    }
    Cell& at(int row, int column) { return cells_[index(row, column)]; }

    std::array<Cell, 2000> cells_{};
};

inline bool isBlank(const Cell& cell) { return cell.character == 0 || cell.character == ' '; }

// Whether a cell shows nothing but `background`.
inline bool blankOn(const Cell& cell, int background) { return isBlank(cell) && cell.background == background; }

inline bool sameCell(const Cell& expected, const Cell& actual, Likeness likeness) {
    switch (likeness) {
        case Likeness::exact: return expected == actual;
        case Likeness::blanksAlike:
            return (isBlank(expected) && isBlank(actual) ? true : expected.character == actual.character) &&
                   expected.foreground == actual.foreground && expected.background == actual.background &&
                   expected.blink == actual.blink;
        case Likeness::asSeen:
            if (isBlank(expected) || isBlank(actual))
                return isBlank(expected) && isBlank(actual) && expected.background == actual.background;
            return expected == actual;
    }
    return false;
}

namespace detail {

// A row's characters; code 0 shows as a middle dot, so that it stands apart
// from a blank.
template <class CellAt>
std::string rowText(const CellAt& cellAt) {
    std::string text;
    for (int column = 1; column <= 80; ++column) {
        const std::uint8_t code = cellAt(column).character;
        text.push_back(static_cast<char>(code == 0 ? 0xFA : code));
    }
    return platform::cp437ToUtf8(text);
}

// A row's colours as runs " from-to:fore/back", a "*" for blinking.
template <class CellAt>
std::string rowColours(const CellAt& cellAt) {
    std::string out;
    int from = 1;
    for (int column = 2; column <= 81; ++column) {
        const Cell a = cellAt(from);
        if (column <= 80) {
            const Cell b = cellAt(column);
            if (b.foreground == a.foreground && b.background == a.background && b.blink == a.blink) continue;
        }
        char run[48];
        std::snprintf(run, sizeof run, " %d-%d:%d/%d%s", from, column - 1, a.foreground, a.background,
                      a.blink ? "*" : "");
        out += run;
        from = column;
    }
    return out;
}

}  // namespace detail

// Passes when every cell matches; otherwise lists each differing row: the
// first column that differs, the texts and the colours, expected and actual.
inline testing::AssertionResult sameScreen(const ExpectedScreen& expected, const Screen& actual,
                                           Likeness likeness = Likeness::blanksAlike) {
    std::string report;
    for (int row = 1; row <= 25; ++row) {
        int firstColumn = 0;
        for (int column = 1; column <= 80 && firstColumn == 0; ++column)
            if (!sameCell(expected.cell(row, column), actual.cell(row, column), likeness)) firstColumn = column;
        if (firstColumn == 0) continue;
        const auto expectedAt = [&](int column) { return expected.cell(row, column); };
        const auto actualAt = [&](int column) { return actual.cell(row, column); };
        report += "row " + std::to_string(row) + " differs from column " + std::to_string(firstColumn) + "\n";
        report += "  expected |" + detail::rowText(expectedAt) + "|\n";
        report += "  actual   |" + detail::rowText(actualAt) + "|\n";
        report += "  expected colours" + detail::rowColours(expectedAt) + "\n";
        report += "  actual colours  " + detail::rowColours(actualAt) + "\n";
    }
    if (report.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the screen differs:\n" << report;
}

}  // namespace testkit
