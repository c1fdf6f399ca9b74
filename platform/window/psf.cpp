// PC screen fonts: PSF1 (the console fonts of old) and PSF2, from their bytes.
#include "platform/window/psf.h"

namespace window {

namespace {

// The first bytes of each format, compared one by one in file order, so the machine's byte order
// plays no part.
constexpr std::uint8_t psf1Magic[] = {0x36, 0x04};
constexpr std::uint8_t psf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint8_t psf1Mode512 = 0x01;
constexpr std::size_t psf1HeaderSize = 4;
constexpr std::size_t psf2HeaderSize = 32;

// char may be signed; without the cast a byte such as 0x86 would turn negative and never equal its
// magic value.
std::uint8_t byteAt(std::string_view bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

// Lowest byte first: 10 00 00 00 in hexadecimal is 16. The caller must have checked that four
// bytes are there.
std::uint32_t u32At(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(byteAt(bytes, at)) | static_cast<std::uint32_t>(byteAt(bytes, at + 1)) << 8 |
           static_cast<std::uint32_t>(byteAt(bytes, at + 2)) << 16 |
           static_cast<std::uint32_t>(byteAt(bytes, at + 3)) << 24;
}

bool startsWith(std::string_view bytes, const std::uint8_t* magic, std::size_t length) {
    if (bytes.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (byteAt(bytes, i) != magic[i]) return false;
    return true;
}

// The glyph bitmaps follow the header; whatever comes after them (the
// Unicode table) is left alone.
std::optional<ConsoleFont> takeGlyphs(ConsoleFont font, std::string_view bytes, std::size_t offset,
                                      std::string& problem) {
    // Counted in 64 bits. The largest PSF2 font let through, 65536 glyphs of 64 rows of 8 bytes,
    // needs 33554432 bytes.
    const std::uint64_t size = static_cast<std::uint64_t>(font.glyphCount) * static_cast<std::uint64_t>(font.height) *
                               static_cast<std::uint64_t>(font.bytesPerRow);
    // The offset is tested first, so the subtraction cannot wrap round below zero.
    if (offset > bytes.size() || size > bytes.size() - offset) {
        problem = "the font file ends before its last glyph";
        return std::nullopt;
    }
    font.bitmaps.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    return font;
}

// PSF1 stores only a mode byte and the height; the width is fixed at 8. A font of 256 glyphs 16
// high needs 4096 bytes after its 4-byte header.
std::optional<ConsoleFont> parsePsf1(std::string_view bytes, std::string& problem) {
    if (bytes.size() < psf1HeaderSize) {
        problem = "the font file is cut short";
        return std::nullopt;
    }
    ConsoleFont font;
    font.width = 8;
    font.bytesPerRow = 1;
    font.height = byteAt(bytes, 3);
    font.glyphCount = (byteAt(bytes, 2) & psf1Mode512) != 0 ? 512 : 256;
    if (font.height == 0) {
        problem = "the font's glyphs have no height";
        return std::nullopt;
    }
    return takeGlyphs(std::move(font), bytes, psf1HeaderSize, problem);
}

std::optional<ConsoleFont> parsePsf2(std::string_view bytes, std::string& problem) {
    if (bytes.size() < psf2HeaderSize) {
        problem = "the font file is cut short";
        return std::nullopt;
    }
    // The glyphs start where the file says its header ends, not at a fixed 32, so a longer header
    // is stepped over.
    const std::uint32_t headerSize = u32At(bytes, 8);
    const std::uint32_t count = u32At(bytes, 16);
    const std::uint32_t glyphBytes = u32At(bytes, 20);
    const std::uint32_t height = u32At(bytes, 24);
    const std::uint32_t width = u32At(bytes, 28);
    // These limits come before the conversions to int and the multiplication below, and keep both
    // well within range.
    if (width == 0 || height == 0 || count == 0 || width > 64 || height > 64 || count > 65536) {
        problem = "the font's sizes are out of range";
        return std::nullopt;
    }
    ConsoleFont font;
    font.width = static_cast<int>(width);
    font.height = static_cast<int>(height);
    font.glyphCount = static_cast<int>(count);
    // Rounded up to whole bytes: a width of 8 takes 1 byte a row, a width of 9 takes 2.
    font.bytesPerRow = static_cast<int>((width + 7) / 8);
    // The rows are later found from height and bytesPerRow alone, so a file with a different glyph
    // size would be read out of step from its second glyph on.
    if (glyphBytes != height * static_cast<std::uint32_t>(font.bytesPerRow)) {
        problem = "the font's glyph size does not match its width and height";
        return std::nullopt;
    }
    return takeGlyphs(std::move(font), bytes, headerSize, problem);
}

}  // namespace

// The two magics differ in their first byte, so at most one matches. Input too short for either,
// even empty, ends at the message below.
std::optional<ConsoleFont> parsePsf(std::string_view bytes, std::string& problem) {
    if (startsWith(bytes, psf2Magic, sizeof psf2Magic)) return parsePsf2(bytes, problem);
    if (startsWith(bytes, psf1Magic, sizeof psf1Magic)) return parsePsf1(bytes, problem);
    problem = "not a PC screen font (PSF1 or PSF2)";
    return std::nullopt;
}

}  // namespace window
