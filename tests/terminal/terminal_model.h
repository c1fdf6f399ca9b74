// A small model of an xterm-compatible terminal for tests and benchmarks:
// a grid of cells, the cursor with its pending wrap, the SGR colours, the
// modes switched on and off. It understands only what the terminal
// front-end may send, and records anything else as unknown.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace termmodel {

struct ModelCell {
    char32_t character = U' ';
    int foreground = 39;  // the SGR code in force when written: 30-37, 90-97, 39 default
    int background = 49;  // 40-47, 49 default

    bool operator==(const ModelCell&) const = default;
};

class TerminalModel {
public:
    TerminalModel(int columns, int rows);

    void feed(std::string_view bytes);

    const ModelCell& at(int row, int column) const { return cells_[(row - 1) * columns_ + (column - 1)]; }
    // One row as UTF-8.
    std::string rowText(int row) const;
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    // Private modes set (true) or reset (false), e.g. 1049, 25, 1000, 1006.
    const std::map<int, bool>& modes() const { return modes_; }
    // Sequences the model does not know, for tests to show.
    const std::vector<std::string>& unknown() const { return unknown_; }

private:
    void print(char32_t c);
    void sequence(std::string_view parameters, char final);
    void sgr(std::string_view parameters);

    int columns_;
    int rows_;
    std::vector<ModelCell> cells_;
    int row_ = 1;
    int column_ = 1;
    bool pendingWrap_ = false;
    int foreground_ = 39;
    int background_ = 49;
    std::map<int, bool> modes_;
    std::vector<std::string> unknown_;
    std::string partial_;
};

}  // namespace termmodel
