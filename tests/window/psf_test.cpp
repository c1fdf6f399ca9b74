// The console font reader on small font files written here: PSF1 and PSF2,
// with and without a Unicode table, gzip-compressed as the console packages
// install them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window/psf.h"

using window::ConsoleFont;

namespace {

// A glyph pattern that tells glyphs, rows and columns apart: glyph g, row y,
// byte b holds g + 7y + 31b (mod 256).
std::uint8_t patternByte(int glyph, int row, int byte) {
    // The cast does the wrapping: glyph 300, row 2, byte 1 gives 300 + 14 + 31 = 345, stored as
    // 89. expectPattern calls this again for the expected value, so writer and check cannot drift
    // apart.
    return static_cast<std::uint8_t>(glyph + 7 * row + 31 * byte);
}

// Glyphs follow each other without padding, rows from the top and bytes from the left, which is
// the order both formats use. 256 glyphs of 16 one-byte rows make 4096 bytes.
std::string glyphBytes(int count, int height, int bytesPerRow) {
    std::string bytes;
    for (int g = 0; g < count; ++g)
        for (int y = 0; y < height; ++y)
            for (int b = 0; b < bytesPerRow; ++b) bytes += static_cast<char>(patternByte(g, y, b));
    return bytes;
}

// Lowest byte first whatever the host's byte order: 32 becomes 20 00 00 00 in hexadecimal.
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The header is four bytes: two of magic, a mode byte and the height. Bit 0 of the mode means 512
// glyphs and bit 1 a Unicode table. The width has no field because it is 8 in this format. In the
// table, glyph 300 is written as 2C 01 FF FF.
std::string psf1(int height, bool has512, bool unicodeTable) {
    const int count = has512 ? 512 : 256;
    std::string out = {0x36, 0x04, static_cast<char>((has512 ? 1 : 0) | (unicodeTable ? 2 : 0)),
                       static_cast<char>(height)};
    out += glyphBytes(count, height, 1);
    // The table: per glyph, UCS-2 little endian values ended by 0xFFFF.
    if (unicodeTable)
        for (int g = 0; g < count; ++g)
            out += std::string{static_cast<char>(g & 0xFF), static_cast<char>(g >> 8), static_cast<char>(0xFF),
                               static_cast<char>(0xFF)};
    return out;
}

// Rows are padded to whole bytes: a width of 12 gives (12 + 7) / 8 = 2 bytes per row, so 10 rows
// take 20 bytes per glyph.
std::string psf2(int width, int height, int count, bool unicodeTable, std::uint32_t headerSize = 32) {
    const int bytesPerRow = (width + 7) / 8;
    std::string out = {0x72, static_cast<char>(0xB5), 0x4A, static_cast<char>(0x86)};
    // Seven 32-bit fields follow the magic in a fixed order: version, header size, flags, glyph
    // count, bytes per glyph, height, width. With the four magic bytes they fill 32 bytes.
    putU32(out, 0);
    putU32(out, headerSize);
    putU32(out, unicodeTable ? 1 : 0);
    putU32(out, static_cast<std::uint32_t>(count));
    putU32(out, static_cast<std::uint32_t>(height * bytesPerRow));
    putU32(out, static_cast<std::uint32_t>(height));
    putU32(out, static_cast<std::uint32_t>(width));
    // A header size of 40 adds eight zero bytes here, so a reader finds the glyphs only if it goes
    // by the size in the header. A size below 32 would cut off fields just written.
    out.resize(headerSize, '\0');
    out += glyphBytes(count, height, bytesPerRow);
    // The table: UTF-8 sequences per glyph, each glyph's ended by 0xFF.
    if (unicodeTable)
        for (int g = 0; g < count; ++g) out += std::string{static_cast<char>('A' + g % 26), static_cast<char>(0xFF)};
    return out;
}

// Gives each test a directory of its own for the font files, made before the body and removed
// after it, even when an ASSERT ends the body early.
class FontFiles : public ::testing::Test {
protected:
    // The test's name is part of the path, so tests of this fixture do not meet each other's
    // files.
    std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                                 ("varmix-psf-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir_); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Returns the path only after gzclose, which writes out what zlib still buffers; before that a
    // reader could find a cut file. Empty input is valid too: gzwrite returns 0, which equals the
    // size.
    std::string writeGzip(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        gzFile file = gzopen(path.c_str(), "wb9");
        EXPECT_NE(file, nullptr);
        EXPECT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
        gzclose(file);
        return path;
    }
    std::string writePlain(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed out. Binary mode keeps bytes that look like line ends
        // unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// Every pixel of every glyph reads back as the pattern put in.
void expectPattern(const ConsoleFont& font, int width, int height, int count) {
    // The sizes must hold before the loops use them as bounds for pixel(). A failed ASSERT leaves
    // only this function; the calling test goes on.
    ASSERT_EQ(font.width, width);
    ASSERT_EQ(font.height, height);
    ASSERT_EQ(font.glyphCount, count);
    int wrong = 0;
    for (int g = 0; g < count; ++g)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the top bit of its byte: x = 10 lies in byte 10 / 8 = 1 at
                // bit 7 - 2 = 5.
                const bool expected = (patternByte(g, y, x / 8) >> (7 - x % 8)) & 1;
                // Counts each wrong pixel but describes only the first five, so a misread font
                // does not flood the log.
                if (font.pixel(g, x, y) != expected && ++wrong <= 5)
                    ADD_FAILURE() << "glyph " << g << " pixel (" << x << ", " << y << ")";
            }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

// The rows vary one trait at a time: table, glyph count, rows of two bytes, longer header. A table
// read as glyphs, or a header length taken as fixed, would show up in the pattern or the count.
TEST_F(FontFiles, ReadsBothFormatsCompressedWithAndWithoutUnicodeTable) {
    struct Case {
        const char* name;
        std::string bytes;
        int width, height, count;
    };
    const Case cases[] = {
        {"psf1-plain", psf1(16, false, false), 8, 16, 256},
        {"psf1-unicode", psf1(16, false, true), 8, 16, 256},
        {"psf1-512-unicode", psf1(8, true, true), 8, 8, 512},
        {"psf2-plain", psf2(8, 16, 256, false), 8, 16, 256},
        {"psf2-unicode", psf2(8, 16, 256, true), 8, 16, 256},
        {"psf2-wide-unicode", psf2(12, 10, 300, true), 12, 10, 300},
        {"psf2-long-header", psf2(8, 14, 256, false, 40), 8, 14, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        const auto font = window::loadPsf(writeGzip(std::string(c.name) + ".psf.gz", c.bytes), problem);
        // Ends the whole test at the first font that does not load, since expectPattern needs one
        // to look at.
        ASSERT_TRUE(font) << problem;
        expectPattern(*font, c.width, c.height, c.count);
    }
}

// The same bytes as the "psf2-unicode" case without the gzip layer, so a failure here alone points
// to how uncompressed files are opened.
TEST_F(FontFiles, ReadsAnUncompressedFileToo) {
    std::string problem;
    const auto font = window::loadPsf(writePlain("plain.psf", psf2(8, 16, 256, true)), problem);
    ASSERT_TRUE(font) << problem;
    expectPattern(*font, 8, 16, 256);
}

TEST_F(FontFiles, RefusesWhatIsNotAWholeFont) {
    std::string cut = psf1(16, false, false);
    // The four header bytes and 255 of the 256 glyphs: 4084 bytes instead of 4100, so exactly the
    // last glyph is missing.
    cut.resize(4 + 255 * 16);
    std::string badSize = psf2(8, 16, 256, false);
    // Magic, version, header size, flags and count take 20 bytes, so this is the lowest byte of
    // the glyph size. Its other bytes are zero, which turns 16 into 15.
    badSize[20] = 15;  // bytes per glyph that do not match 16 rows of one byte
    // "not-a-font" begins with gzip's own marker bytes but is compressed like the rest, so the
    // loader meets them after unpacking. "header-only" stops at byte 20, just before the glyph
    // size.
    const std::pair<const char*, std::string> cases[] = {
        {"cut-short", cut},      {"not-a-font", std::string("\x1f\x8b just some text", 18)},
        {"empty", ""},           {"header-only", psf2(8, 16, 256, false).substr(0, 20)},
        {"glyph-size", badSize},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::string problem;
        EXPECT_FALSE(window::loadPsf(writeGzip(std::string(name) + ".gz", bytes), problem));
        // Each case's name is part of its file name, so finding it shows that the message carries
        // the file.
        EXPECT_NE(problem.find(name), std::string::npos) << "the problem names the file: " << problem;
    }
}

// An 8 x 8 font is valid for loadPsf, as the 512-glyph case shows. Here it must be refused for its
// size alone, with a message that states the size needed.
TEST_F(FontFiles, TheConsoleFontMustBeEightBySixteen) {
    std::string problem;
    EXPECT_TRUE(window::loadConsoleFont(writeGzip("ok.psf.gz", psf1(16, false, true)), problem)) << problem;
    EXPECT_FALSE(window::loadConsoleFont(writeGzip("small.psf.gz", psf1(8, false, true)), problem));
    EXPECT_NE(problem.find("8 x 16"), std::string::npos) << problem;
}

// The directory exists but nothing is written to it, so the path leads to no file. The message has
// to hold both the path tried and the package to install.
TEST_F(FontFiles, AMissingFontNamesThePackageThatInstallsIt) {
    std::string problem;
    const std::string path = (dir_ / "default8x16.psf.gz").string();
    EXPECT_FALSE(window::loadConsoleFont(path, problem));
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_NE(problem.find("console-data"), std::string::npos) << problem;
}

// The font the window uses, as Debian installs it: code page 437 order.
TEST(ConsoleFont, TheInstalledFontIsInCodePage437Order) {
    std::string problem;
    const auto font = window::loadConsoleFont(window::consoleFontPath, problem);
    // Skips only when the file is absent. A font that is there but cannot be loaded falls through
    // to the ASSERT and fails.
    if (!font && !std::filesystem::exists(window::consoleFontPath))
        GTEST_SKIP() << "console-data is not installed: " << problem;
    ASSERT_TRUE(font) << problem;
    // Adds up the set pixels of one glyph. Blank characters give 0 and a filled cell gives 8 x 16
    // = 128.
    auto count = [&](int code) {
        int set = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) set += font->pixel(code, x, y);
        return set;
    };
    EXPECT_EQ(count(0), 0);
    EXPECT_EQ(count(32), 0);
    EXPECT_EQ(count(219), 128) << "the full block";
    // The left half block (221) and the right half block (222).
    for (int y = 0; y < 16; ++y) {
        // Looks only at the outermost columns, 0 and 7, in each row; that is enough to tell left
        // from right if the two glyphs were swapped or mirrored.
        EXPECT_TRUE(font->pixel(221, 0, y) && !font->pixel(221, 7, y));
        EXPECT_TRUE(!font->pixel(222, 0, y) && font->pixel(222, 7, y));
    }
    // The upper half block (223) is set at the top and clear at the bottom.
    EXPECT_TRUE(font->pixel(223, 3, 0) && !font->pixel(223, 3, 15));
    // The double lines: two strokes across the horizontal (205) and the vertical (186).
    auto strokes = [&](int code, bool acrossRows) {
        // Walks one line of pixels through the glyph, down column 4 or along row 8, and counts the
        // strokes it crosses.
        int count = 0;
        bool before = false;
        for (int i = 0; i < (acrossRows ? 16 : 8); ++i) {
            const bool set = acrossRows ? font->pixel(code, 4, i) : font->pixel(code, i, 8);
            // A stroke counts where a set pixel follows a clear one, so its thickness does not
            // matter: 0 1 1 0 1 gives 2. Starting from clear makes a stroke at the very edge count
            // as well.
            count += set && !before;
            before = set;
        }
        return count;
    };
    EXPECT_EQ(strokes(205, true), 2);
    EXPECT_EQ(strokes(186, false), 2);
    // The counterpart to the double lines: it shows that the count really separates one stroke
    // from two.
    EXPECT_EQ(strokes(196, true), 1) << "the single horizontal line";
}
