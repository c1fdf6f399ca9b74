// Test helpers for screens: an expected 25 x 80 screen built cell by cell from
// the layout tables, compared with the program's screen row by row, and a way
// to run a few calls as a program on the headless console.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "platform/cp437.h"
#include "platform/headless/headless.h"
#include "platform/screen.h"

namespace testscreen {

using platform::Cell;

struct ExpectedScreen {
    std::array<std::array<Cell, 80>, 25> cells{};

    Cell& at(int row, int column) { return cells[row - 1][column - 1]; }
    const Cell& at(int row, int column) const { return cells[row - 1][column - 1]; }

    // Code page 437 text from (row, column) in foreground on background.
    void put(int row, int column, const std::string& text, int foreground, int background, bool blink = false) {
        for (std::size_t i = 0; i < text.size(); ++i)
            at(row, column + static_cast<int>(i)) =
                Cell{static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(foreground),
                     static_cast<std::uint8_t>(background), blink};
    }
    void fill(int row, int column, int count, char character, int foreground, int background) {
        put(row, column, std::string(static_cast<std::size_t>(count), character), foreground, background);
    }
};

// Every cell blank (code 32) in white on black, as after clearing in 7/0.
inline ExpectedScreen blankScreen() {
    ExpectedScreen s;
    for (int row = 1; row <= 25; ++row) s.fill(row, 1, 80, ' ', 7, 0);
    return s;
}

// One row as text ("." for code 0) and a colour per cell, for failure reports.
inline std::string describeRow(const std::function<Cell(int)>& cellAt) {
    std::string text, colours;
    for (int column = 1; column <= 80; ++column) {
        const Cell c = cellAt(column);
        text += c.character == 0 ? std::string("\xC2\xB7") : platform::cp437ToUtf8(std::string(1, static_cast<char>(c.character)));
        colours += " " + std::to_string(c.foreground) + "/" + std::to_string(c.background) + (c.blink ? "*" : "");
    }
    return text + "\n     " + colours;
}

inline testing::AssertionResult sameScreen(const ExpectedScreen& expected, const platform::Screen& actual) {
    std::string differences;
    for (int row = 1; row <= 25; ++row) {
        bool same = true;
        for (int column = 1; column <= 80; ++column) same = same && expected.at(row, column) == actual.cell(row, column);
        if (same) continue;
        differences += "row " + std::to_string(row) + "\n  expected " +
                       describeRow([&](int c) { return expected.at(row, c); }) + "\n  actual   " +
                       describeRow([&](int c) { return actual.cell(row, c); }) + "\n";
    }
    if (differences.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differences;
}

// Runs `body` as the program on `frontEnd`; it ends when the body returns.
inline headless::RunResult runBody(headless::HeadlessFrontEnd& frontEnd, std::function<void()> body) {
    static std::function<void()> current;
    current = std::move(body);
    return headless::run(frontEnd, [] { current(); });
}

}  // namespace testscreen
