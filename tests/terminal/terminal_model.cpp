// The terminal model: CUP, CUF, ED 2, SGR colours, private modes, the kitty
// keyboard stack, UTF-8 text with autowrap.
#include "terminal_model.h"

#include <algorithm>
#include <cstdlib>

namespace termmodel {

namespace {
// Splits at semicolons and keeps empty fields as -1, so a caller can tell an omitted number from a
// written 0: "12;40" gives 12 and 40, ";5" gives -1 and 5. Empty parameters still give one -1,
// which is how a bare ESC [ m reaches the reset in sgr.
std::vector<int> numbers(std::string_view parameters) {
    std::vector<int> out;
    std::size_t start = 0;
    while (start <= parameters.size()) {
        const std::size_t end = std::min(parameters.find(';', start), parameters.size());
        const std::string part(parameters.substr(start, end - start));
        out.push_back(part.empty() ? -1 : std::atoi(part.c_str()));
        start = end + 1;
    }
    return out;
}

// Writes one to three bytes, enough for code points up to U+FFFF; U+2588 becomes E2 96 88.
void utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
}  // namespace

TerminalModel::TerminalModel(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

std::string TerminalModel::rowText(int row) const {
    std::string text;
    for (int c = 1; c <= columns_; ++c) utf8(text, at(row, c).character);
    return text;
}

void TerminalModel::print(char32_t c) {
    // The wrap is put off until another character arrives, so writing the last column leaves the
    // cursor on that row. In the bottom row a late wrap goes back to column 1 of the same row and
    // overwrites it.
    if (pendingWrap_) {
        column_ = 1;
        if (row_ < rows_) ++row_;  // scrolling is never needed by the front-end
        pendingWrap_ = false;
    }
    cells_[(row_ - 1) * columns_ + (column_ - 1)] = ModelCell{c, foreground_, background_};
    if (column_ == columns_)
        pendingWrap_ = true;
    else
        ++column_;
}

// Colours persist across calls, as print and ED 2 use whatever was set last. Codes apply from left
// to right: "97;44" changes both colours, and "0;44" resets both before setting the background.
void TerminalModel::sgr(std::string_view parameters) {
    for (int n : numbers(parameters)) {
        if (n <= 0) {
            foreground_ = 39;
            background_ = 49;
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97) || n == 39) {
            foreground_ = n;
        } else if ((n >= 40 && n <= 47) || n == 49) {
            background_ = n;
        } else {
            unknown_.push_back("SGR " + std::to_string(n));
        }
    }
}

void TerminalModel::sequence(std::string_view parameters, char final) {
    if (!parameters.empty() && parameters[0] == '?' && (final == 'h' || final == 'l')) {
        for (int n : numbers(parameters.substr(1))) modes_[n] = final == 'h';
        return;
    }
    // The kitty keyboard push and pop change nothing on the screen, so they are accepted here and
    // stay out of unknown_.
    if (!parameters.empty() && (parameters[0] == '>' || parameters[0] == '<') && final == 'u') return;
    const std::vector<int> n = numbers(parameters);
    // An absent, empty or zero parameter takes the fallback, so ESC [ H goes to row 1, column 1.
    auto arg = [&](std::size_t i, int fallback) { return i < n.size() && n[i] > 0 ? n[i] : fallback; };
    switch (final) {
        case 'H':
            row_ = std::clamp(arg(0, 1), 1, rows_);
            column_ = std::clamp(arg(1, 1), 1, columns_);
            pendingWrap_ = false;
            return;
        case 'C':
            // Stops at the last column without wrapping: from column 6, ESC [ 24 C reaches column
            // 30.
            column_ = std::min(column_ + arg(0, 1), columns_);
            pendingWrap_ = false;
            return;
        case 'm': sgr(parameters); return;
        case 'J':
            if (arg(0, 0) == 2) {
                // The cleared cells take the current background, so an SGR sent before the clear
                // decides the field's colour. The cursor stays where it is.
                std::fill(cells_.begin(), cells_.end(), ModelCell{U' ', foreground_, background_});
                return;
            }
            break;
        default: break;
    }
    unknown_.push_back("CSI " + std::string(parameters) + final);
}

// Input may be cut anywhere: each break below leaves i at the start of an incomplete sequence or
// character, and those bytes wait in partial_ for the next call.
void TerminalModel::feed(std::string_view bytes) {
    partial_.append(bytes);
    std::size_t i = 0;
    const std::string& s = partial_;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == 0x1b) {
            if (i + 1 >= s.size()) break;
            if (s[i + 1] != '[') {
                unknown_.push_back(std::string("ESC ") + s[i + 1]);
                i += 2;
                continue;
            }
            std::size_t j = i + 2;
            while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
            if (j >= s.size()) break;
            sequence(std::string_view(s).substr(i + 2, j - i - 2), s[j]);
            i = j + 1;
        } else if (b < 0x20) {
            unknown_.push_back("control " + std::to_string(b));
            ++i;
        } else {
            const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            if (i + length > s.size()) break;
            // The shift leaves the lead byte's payload bits: for E2 96 88 the mask is 0x0F, giving
            // 2, then 0x96, then 0x2588.
            char32_t c = length == 1 ? b : (b & (0x7F >> length));
            for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            print(c);
            i += length;
        }
    }
    // Erased only after the loop, since s and the views passed to sequence refer to this buffer.
    partial_.erase(0, i);
}

}  // namespace termmodel
