// The console font of the window: a PC screen font (PSF1 or PSF2), usually
// gzip-compressed, whose glyphs are taken in file order as the code page 437
// codes 0 to 255. A Unicode table, if the file has one, is not needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace window {

// Debian's console-data package installs the 8 x 16 VGA font in code page 437 order.
inline constexpr const char* consoleFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

struct ConsoleFont {
    int width = 0;
    int height = 0;
    int glyphCount = 0;
    int bytesPerRow = 0;  // rows are padded to whole bytes
    std::vector<std::uint8_t> bitmaps;

    // Whether pixel (x, y) of glyph `code` is set; the top-left pixel is (0, 0).
    bool pixel(int code, int x, int y) const {
        const std::size_t at = static_cast<std::size_t>((code * height + y) * bytesPerRow + x / 8);
        return (bitmaps[at] >> (7 - x % 8)) & 1;
    }
};

// Reads a font from the bytes of a PSF1 or PSF2 file (not compressed).
// Returns nothing and says why in `problem` when the bytes are not a usable font.
std::optional<ConsoleFont> parsePsf(std::string_view bytes, std::string& problem);

// Reads the file at `path`, gzip-compressed or not, and parses it.
std::optional<ConsoleFont> loadPsf(const std::string& path, std::string& problem);

// The window's font: 8 x 16 with at least 256 glyphs. `problem` names the
// package to install when the file is missing.
std::optional<ConsoleFont> loadConsoleFont(const std::string& path, std::string& problem);

}  // namespace window
