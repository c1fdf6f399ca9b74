// The 80 x 25 cell screen with its current colour and cursor, and the writing
// rules of the PC text screen: the fit rule, the pending column 81, the
// scroll window of rows 1 to 24 and row 25, which never scrolls.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

struct Cell {
    std::uint8_t character = 32;
    std::uint8_t foreground = 7;  // 0-15
    std::uint8_t background = 0;  // 0-7
    bool blink = false;

    bool operator==(const Cell&) const = default;
};

class Screen {
public:
    Screen();

    void moveCursor(int row, int column);
    void setColour(int foreground, int background);
    void clear();
    // fitRule: a whole text that does not fit the rest of the row starts on the
    // next one (texts and integer forms; pictures are written without it).
    void write(const std::string& text, bool fitRule);
    void newLine();

    const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
    // The characters of one row, codes as stored.
    std::string rowText(int row) const;
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    // Counts every change of a cell, so a front-end can tell when to look again.
    std::uint64_t changes() const { return changes_; }

private:
    void glyph(std::uint8_t code);
    void control(std::uint8_t code);
    void scrollUp();
    Cell blankCell() const;

    std::array<std::array<Cell, screenColumns>, screenRows> cells_;
    int row_ = 1;
    int column_ = 1;  // 81 while a write ended in column 80
    int foreground_ = 7;
    int background_ = 0;
    std::uint64_t changes_ = 0;
};

}  // namespace platform
