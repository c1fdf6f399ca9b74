// Code page 437 as Unicode: the glyph of every code 0-255 as the PC shows it
// (0 and 32 blank, 1-31 and 127 their picture glyphs), and the way back for
// typed characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

char32_t cp437ToUnicode(std::uint8_t code);
// The code page 437 code of a typed character, if it has one.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);
// UTF-8 of a whole cp437 text (for logs and test output).
std::string cp437ToUtf8(const std::string& text);
void appendUtf8(std::string& out, char32_t character);

// The UTF-8 character at the start of `bytes`, for every front-end that reads
// typed text.
struct Utf8Character {
    char32_t character = 0;
    // The bytes it takes; 0 when `bytes` ends before the character does.
    std::size_t length = 0;
    // False for bytes that are no character, to be skipped: a stray
    // continuation byte, a lead byte that cannot start one (C0, C1, F5-FF),
    // a sequence broken by a byte that does not continue it (the bytes before
    // that byte), an overlong form, a surrogate or a code beyond U+10FFFF.
    bool valid = false;
};
Utf8Character decodeUtf8(std::string_view bytes);

}  // namespace platform
