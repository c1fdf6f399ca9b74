// The screen drawn in pixels: the palette, the font's glyphs, blinking and
// the mouse cursor cell.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/raster.h"

using platform::Screen;
using window::ConsoleFont;

namespace {

// A font whose glyph c has pixel (x, y) set when (x + y + c) is odd, and
// glyph 219 full: each glyph differs from its neighbours.
ConsoleFont checkerFont() {
    ConsoleFont font;
    font.width = 8;
    font.height = 16;
    font.glyphCount = 256;
    font.bytesPerRow = 1;
    for (int c = 0; c < 256; ++c)
        for (int y = 0; y < 16; ++y) {
            std::uint8_t row = 0;
            for (int x = 0; x < 8; ++x)
                if (c == 219 || (x + y + c) % 2 == 1) row = static_cast<std::uint8_t>(row | (0x80 >> x));
            font.bitmaps.push_back(row);
        }
    return font;
}

const ConsoleFont font = checkerFont();

using window::Picture;

std::uint32_t pixelOf(const Picture& p, int row, int column, int x, int y) {
    return p.at((column - 1) * 8 + x, (row - 1) * 16 + y);
}

// Every pixel of the cell: the glyph's pixels in `fore`, the rest in `back`.
void expectCell(const Picture& p, int row, int column, int code, std::uint32_t fore, std::uint32_t back) {
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t expected = 0xFF000000 | (font.pixel(code, x, y) ? fore : back);
            if (pixelOf(p, row, column, x, y) != expected) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "cell " << row << ", " << column;
}

}  // namespace

TEST(Raster, CellsShowTheirGlyphInThePcPalette) {
    Screen screen;
    screen.setColour(14, 1);
    screen.moveCursor(1, 1);
    screen.write("A", false);
    screen.setColour(4, 7);
    screen.moveCursor(25, 80);
    screen.write("\xDB", false);
    screen.setColour(7, 9);  // background 9 shows as 1
    screen.moveCursor(12, 40);
    screen.write("\xC9", false);
    Picture p;
    p.update(screen, font, std::nullopt, true);
    expectCell(p, 1, 1, 'A', 0xFFFF55, 0x0000AA);
    expectCell(p, 25, 80, 0xDB, 0xAA0000, 0xAAAAAA);
    expectCell(p, 12, 40, 0xC9, 0xAAAAAA, 0x0000AA);
    expectCell(p, 1, 2, ' ', 0xAAAAAA, 0x000000);
}

TEST(Raster, TheSixteenColours) {
    const std::uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    Screen screen;
    for (int c = 0; c < 16; ++c) {
        screen.setColour(c, c % 8);
        screen.moveCursor(3, c + 1);
        screen.write("\xDB", false);
    }
    Picture p;
    p.update(screen, font, std::nullopt, true);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(pixelOf(p, 3, c + 1, 4, 8), 0xFF000000 | expected[c]) << "colour " << c;
}

TEST(Raster, BlinkingForegroundsComeAndGo) {
    Screen screen;
    screen.setColour(26, 0);  // blinking light green
    screen.moveCursor(5, 5);
    screen.write("\xFB", false);
    EXPECT_TRUE(platform::anyBlink(screen));
    Picture shown;
    Picture hidden;
    shown.update(screen, font, std::nullopt, true);
    hidden.update(screen, font, std::nullopt, false);
    expectCell(shown, 5, 5, 0xFB, 0x55FF55, 0x000000);
    expectCell(hidden, 5, 5, ' ', 0x000000, 0x000000);
    expectCell(hidden, 5, 6, ' ', 0xAAAAAA, 0x000000);

    Screen steady;
    EXPECT_FALSE(platform::anyBlink(steady));
}

TEST(Raster, TheMouseCursorCellHasItsColourBitsInverted) {
    Screen screen;
    screen.setColour(15, 1);
    screen.clear();
    screen.moveCursor(2, 3);
    screen.write("X", false);
    screen.setColour(18, 0);  // blinking green
    screen.moveCursor(9, 9);
    screen.write("\xFE", false);
    Picture p;
    p.update(screen, font, platform::CellPosition{2, 3}, true);
    expectCell(p, 2, 3, 'X', 0x000000, 0xAA5500);  // bright white on blue: black on brown
    expectCell(p, 2, 4, ' ', 0xFFFFFF, 0x0000AA);
    // A blinking cell under the cursor does not blink.
    p.update(screen, font, platform::CellPosition{9, 9}, false);
    expectCell(p, 9, 9, 0xFE, 0xAA00AA, 0xAAAAAA);  // green on black: magenta on white
}

TEST(Raster, OnlyTheCellsThatChangedAreDrawnAgain) {
    Screen screen;
    screen.setColour(7, 1);
    screen.clear();
    Picture p;
    EXPECT_EQ(p.update(screen, font, std::nullopt, true), (window::Rect{0, 0, 640, 400})) << "all at first";
    EXPECT_EQ(p.update(screen, font, std::nullopt, true), window::Rect{}) << "nothing changed";

    screen.setColour(30, 1);  // blinking yellow
    screen.moveCursor(3, 10);
    screen.write("ab", false);
    screen.setColour(7, 1);
    screen.moveCursor(5, 20);
    screen.write("c", false);
    EXPECT_EQ(p.update(screen, font, std::nullopt, true), (window::Rect{9 * 8, 2 * 16, 11 * 8, 3 * 16}))
        << "rows 3 to 5, columns 10 to 20";
    // The blink changes only the blinking cells.
    EXPECT_EQ(p.update(screen, font, std::nullopt, false), (window::Rect{9 * 8, 2 * 16, 2 * 8, 16}));
    expectCell(p, 3, 10, 'a', 0x0000AA, 0x0000AA);
    // The mouse cursor: its cell, then the cell it left.
    EXPECT_EQ(p.update(screen, font, platform::CellPosition{25, 80}, false), (window::Rect{79 * 8, 24 * 16, 8, 16}));
    EXPECT_EQ(p.update(screen, font, std::nullopt, false), (window::Rect{79 * 8, 24 * 16, 8, 16}));
    expectCell(p, 25, 80, ' ', 0xAAAAAA, 0x0000AA);
}

TEST(Raster, ThePictureIsScaledIntoTheWindowPixelByPixel) {
    Screen screen;
    screen.setColour(0, 0);
    screen.clear();
    screen.setColour(15, 4);
    screen.moveCursor(1, 1);
    screen.write("\xDB", false);  // one white cell in the top-left corner, the rest black
    Picture p;
    p.update(screen, font, std::nullopt, true);
    struct Case {
        window::Rect placement;
        int width, height;
    };
    const Case cases[] = {
        {{0, 0, 1280, 800}, 1280, 800},   // twice
        {{180, 0, 640, 400}, 1000, 400},  // once, bands left and right
        {{0, 231, 700, 437}, 700, 900},   // 1.09 times, bands above and below
        {{96, 0, 1728, 1080}, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<std::uint32_t> target(static_cast<std::size_t>(c.width) * c.height, 0x123456);
        const window::Rect written =
            window::scaleInto(p, window::Rect{0, 0, 640, 400}, c.placement, target.data(), c.width);
        EXPECT_EQ(written, c.placement);
        // The white cell covers exactly the window pixels whose picture pixel lies in it.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t got = target[static_cast<std::size_t>(y) * c.width + x];
                std::uint32_t expected = 0x123456;
                if (c.placement.contains(x, y)) {
                    const int px = (x - c.placement.x) * 640 / c.placement.width;
                    const int py = (y - c.placement.y) * 400 / c.placement.height;
                    expected = px < 8 && py < 16 ? 0xFFFFFFFF : 0xFF000000;
                }
                wrong += got != expected;
            }
        EXPECT_EQ(wrong, 0);
    }
    // One cell of the picture touches only its own window pixels.
    std::vector<std::uint32_t> target(1280 * 800, 0);
    EXPECT_EQ(window::scaleInto(p, window::Rect{8, 16, 8, 16}, window::Rect{0, 0, 1280, 800}, target.data(), 1280),
              (window::Rect{16, 32, 16, 32}));
    EXPECT_EQ(window::scaleInto(p, window::Rect{8, 16, 8, 16}, window::Rect{0, 231, 700, 437}, target.data(), 1280),
              (window::Rect{9, 231 + 18, 9, 17}));
}
