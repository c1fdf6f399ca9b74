/*
 * Decides which player names are kept and escapes text for HTML. playerName trims the bytes,
 * decodes them to code points and tests each with printable, but returns the trimmed bytes
 * themselves, so the decoded form serves only for checking and counting.
 */
#include "hall/names.h"

#include <cstdint>
#include <vector>

namespace hall {

namespace {

// The code points of `text`, or nothing when it is not valid UTF-8 (overlong
// forms and surrogates included).
std::optional<std::vector<char32_t>> decodeUtf8(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t point = 0;
        char32_t least = 0;
        // The lead byte gives the number of bytes to follow and the least value that length may
        // carry. 80 to BF cannot lead, C0 and C1 could only begin overlong forms, and F5 upwards
        // would pass 10FFFF.
        if (lead < 0x80) {
            point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, point = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, point = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, point = lead & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // Each following byte adds six bits: E2 82 AC builds 2, then 82, then 20AC in hex.
            point = (point << 6) | (next & 0x3F);
        }
        // E0 80 80 decodes to 0, below its least value of 800, and is refused here as overlong.
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
        points.push_back(point);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return points;
}

bool printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;                          // controls
    if (c == 0x2028 || c == 0x2029) return false;                                    // line and paragraph separators
    if (c == 0x061C || c == 0x200E || c == 0x200F) return false;                     // direction marks
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return false;  // embeddings, isolates
    // The mask ignores the lowest bit and the plane, so FFFE, FFFF, 1FFFE and 1FFFF are all
    // caught.
    if (c == 0xFEFF || (c & 0xFFFE) == 0xFFFE) return false;                         // byte order mark, non-characters
    return true;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<std::string> playerName(const std::string& given) {
    std::size_t first = 0, last = given.size();
    while (first < last && blank(given[first])) ++first;
    while (last > first && blank(given[last - 1])) --last;
    std::string name = given.substr(first, last - first);
    const std::optional<std::vector<char32_t>> points = decodeUtf8(name);
    // The limit counts code points, so 20 characters may take up to 80 bytes. A name of blanks
    // alone is empty by now and is refused.
    if (!points || points->empty() || points->size() > 20) return std::nullopt;
    for (const char32_t c : *points)
        if (!printable(c)) return std::nullopt;
    return name;
}

std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the & of an entity just written is not escaped again.
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace hall
