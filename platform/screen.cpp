// The writing rules of the PC text screen.
#include "platform/screen.h"

namespace platform {

Screen::Screen() {
    for (auto& row : cells_) row.fill(Cell{});
}

void Screen::moveCursor(int row, int column) {
    row_ = row;
    column_ = column;
}

// Foregrounds 16-31 are the blinking forms of 0-15; only background mod 8 shows.
void Screen::setColour(int foreground, int background) {
    foreground_ = foreground;
    background_ = background;
}

Cell Screen::blankCell() const {
    Cell cell;
    cell.character = 32;
    cell.foreground = static_cast<std::uint8_t>(foreground_ & 15);
    cell.background = static_cast<std::uint8_t>(background_ & 7);
    cell.blink = (foreground_ & 16) != 0;
    return cell;
}

void Screen::clear() {
    const Cell blank = blankCell();
    for (auto& row : cells_) row.fill(blank);
    row_ = 1;
    column_ = 1;
    ++changes_;
}

// Rows 1-24 move up; row 24 is refilled with blanks in the current colour.
void Screen::scrollUp() {
    for (int r = 0; r < 23; ++r) cells_[r] = cells_[r + 1];
    cells_[23].fill(blankCell());
    ++changes_;
}

// From row 24 or 25 the cursor lands on row 24 and rows 1-24 scroll; row 25
// keeps its content.
void Screen::newLine() {
    if (row_ < 24) {
        ++row_;
    } else {
        row_ = 24;
        scrollUp();
    }
    column_ = 1;
}

void Screen::glyph(std::uint8_t code) {
    if (column_ > screenColumns) newLine();
    Cell& cell = cells_[row_ - 1][column_ - 1];
    Cell drawn = blankCell();
    drawn.character = code;
    if (cell != drawn) {
        cell = drawn;
        ++changes_;
    }
    ++column_;
}

// Codes the programs never write, kept as the PC treats them.
void Screen::control(std::uint8_t code) {
    switch (code) {
        case 7: break;  // bell
        case 9:         // tab to the next multiple of 8
            do glyph(32);
            while (column_ <= screenColumns && (column_ - 1) % 8 != 0);
            break;
        case 10:
        case 13: newLine(); break;
        case 11: moveCursor(1, 1); break;
        case 12: clear(); break;
        case 28:
            if (column_ < screenColumns) ++column_;
            break;
        case 29:
            if (column_ > 1) --column_;
            break;
        case 30:
            if (row_ > 1) --row_;
            break;
        case 31:
            if (row_ < 24) ++row_;
            break;
        default: break;
    }
}

static bool isControl(std::uint8_t code) {
    return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

void Screen::write(const std::string& text, bool fitRule) {
    const int left = 81 - column_;
    if (fitRule && static_cast<int>(text.size()) > left && column_ != 1) newLine();
    for (char c : text) {
        const auto code = static_cast<std::uint8_t>(c);
        if (isControl(code))
            control(code);
        else
            glyph(code);
    }
}

std::string Screen::rowText(int row) const {
    std::string text;
    text.reserve(screenColumns);
    for (const Cell& cell : cells_[row - 1]) text.push_back(static_cast<char>(cell.character));
    return text;
}

}  // namespace platform
