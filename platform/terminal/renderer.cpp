// The renderer: the cells that changed since the last frame, as xterm
// sequences, code page 437 glyphs as UTF-8.
#include "platform/terminal/renderer.h"

#include <algorithm>

#include "platform/cp437.h"

namespace terminal {

using platform::screenColumns;
using platform::screenRows;

namespace {

// The ANSI colour of each PC colour 0-7: black, blue, green, cyan, red,
// magenta, brown, white.
constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Beyond this many skipped cells moving the cursor is always shorter.
constexpr int longestRewrite = 8;

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

int foregroundCode(int pcColour) { return (pcColour < 8 ? 30 : 90) + ansiOfPc[pcColour & 7]; }

int backgroundCode(int pcColour) { return 40 + ansiOfPc[pcColour & 7]; }

void Renderer::resize(int columns, int rows) {
    columns_ = std::max(columns, 1);
    rows_ = std::max(rows, 1);
    valid_ = false;
    tooSmallShown_ = false;
}

void Renderer::paintTooSmall(std::string& out) {
    out += "\x1b[0m\x1b[2J\x1b[H";
    out.append(tooSmallMessage, std::min<std::size_t>(std::char_traits<char>::length(tooSmallMessage), columns_ - 1));
    pen_ = Pen{};
}

void Renderer::clearToBlack(std::string& out) {
    out += "\x1b[0;40m\x1b[2J";
    pen_ = Pen{};
    pen_.background = 0;
    shown_.fill(ShownCell{32, anyColour, 0});
}

void Renderer::moveTo(int row, int column, std::string& out) {
    out += "\x1b[";
    if (row != 1 || column != 1) appendNumber(out, row);
    if (column != 1) {
        out += ';';
        appendNumber(out, column);
    }
    out += 'H';
    pen_.row = row;
    pen_.column = column;
}

namespace {

// Writes one cell where the pen stands: colours that differ, then the glyph.
void writeCell(const ShownCell& cell, int terminalColumns, int& penColumn, int& foreground, int& background,
               std::string& out) {
    const bool newForeground = cell.foreground != anyColour && cell.foreground != foreground;
    const bool newBackground = cell.background != background;
    if (newForeground || newBackground) {
        out += "\x1b[";
        if (newForeground) appendNumber(out, foregroundCode(cell.foreground));
        if (newForeground && newBackground) out += ';';
        if (newBackground) appendNumber(out, backgroundCode(cell.background));
        out += 'm';
        if (newForeground) foreground = cell.foreground;
        background = cell.background;
    }
    platform::appendUtf8(out, platform::cp437ToUnicode(cell.character));
    // Past the last column the terminal waits to wrap: where the cursor is
    // then depends on the terminal, so it is taken as unknown.
    penColumn = penColumn >= terminalColumns ? 0 : penColumn + 1;
}

int digits(int n) { return n >= 100 ? 3 : (n >= 10 ? 2 : 1); }

}  // namespace

void Renderer::render(const Frame& frame, std::string& out) {
    if (!fits()) {
        if (!tooSmallShown_) paintTooSmall(out);
        tooSmallShown_ = true;
        valid_ = false;
        return;
    }
    tooSmallShown_ = false;
    if (!valid_) clearToBlack(out);
    valid_ = true;
    std::string trial;
    for (int r = 0; r < screenRows; ++r) {
        const int row = originRow() + r + 1;
        for (int c = 0; c < screenColumns; ++c) {
            const int i = r * screenColumns + c;
            if (frame[i] == shown_[i]) continue;
            const int column = originColumn() + c + 1;
            if (pen_.row == row && pen_.column >= 1 && pen_.column < column) {
                // Skip the cells between by moving, or write them again where
                // that takes fewer bytes.
                const int gap = column - pen_.column;
                const std::size_t moveBytes = gap == 1 ? 3 : 3 + digits(gap);
                bool rewrite = false;
                if (gap <= longestRewrite) {
                    trial.clear();
                    Pen p = pen_;
                    for (int k = i - gap; k < i; ++k)
                        writeCell(shown_[k], columns_, p.column, p.foreground, p.background, trial);
                    if (trial.size() <= moveBytes) {
                        out += trial;
                        pen_ = p;
                        rewrite = true;
                    }
                }
                if (!rewrite) {
                    out += "\x1b[";
                    if (gap > 1) appendNumber(out, gap);
                    out += 'C';
                    pen_.column = column;
                }
            } else if (pen_.row != row || pen_.column != column) {
                moveTo(row, column, out);
            }
            writeCell(frame[i], columns_, pen_.column, pen_.foreground, pen_.background, out);
            shown_[i] = frame[i];
        }
    }
}

}  // namespace terminal
