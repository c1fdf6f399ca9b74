// Code page 437 as Unicode: the glyph of every code 0-255 as the PC shows it
// (0 and 32 blank, 1-31 and 127 their picture glyphs), and the way back for
// typed characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

char32_t cp437ToUnicode(std::uint8_t code);
// The code page 437 code of a typed character, if it has one.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);
// UTF-8 of a whole cp437 text (for logs and test output).
std::string cp437ToUtf8(const std::string& text);
void appendUtf8(std::string& out, char32_t character);

}  // namespace platform
