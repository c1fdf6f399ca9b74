// The renderer against the terminal model: a whole frame, then one changed
// cell, then nothing; colours by the PC palette; blink and the mouse cursor;
// the screen centred in a larger terminal and the message in a smaller one.
#include <gtest/gtest.h>

#include <string>

#include "platform/screen.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/renderer.h"
#include "terminal_model.h"

namespace {

using platform::Screen;
using terminal::Frame;
using terminal::Renderer;
using termmodel::ModelCell;
using termmodel::TerminalModel;

// The PC palette as the terminal shows it: 0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown, 7 white, then their bright forms.
constexpr int pcForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int pcBackground[8] = {40, 44, 42, 46, 41, 45, 43, 47};

std::string render(Renderer& renderer, const Screen& screen, std::optional<platform::CellPosition> cursor = {},
                   bool blinkShown = true) {
    platform::PresentedScreen presented;
    presented.update(screen, cursor, blinkShown);
    Frame frame;
    terminal::composeFrame(presented, frame);
    std::string bytes;
    renderer.render(frame, bytes);
    return bytes;
}

// A screen like the game's: a blue field, a framed title, a blinking mark.
Screen sampleScreen() {
    Screen s;
    s.setColour(15, 1);
    s.clear();
    s.moveCursor(3, 10);
    s.setColour(14, 1);
    s.write("\xc9\xcd\xcd\xbb", false);  // a double frame's top
    s.moveCursor(4, 10);
    s.setColour(4, 7);
    s.write("VARMIX \xdb\xdb\xdb", false);
    s.moveCursor(25, 1);
    s.setColour(26, 0);
    s.write("\xfb", false);
    s.moveCursor(25, 80);
    s.setColour(12, 3);
    s.write("Z", false);
    return s;
}

struct Expected {
    int row;
    int column;
    char32_t character;
    int foreground;  // PC colour, -1 for a blank cell whose foreground is not seen
    int background;
};

void expectCell(const TerminalModel& model, const Expected& e, int rowOffset = 0, int columnOffset = 0) {
    const ModelCell& cell = model.at(e.row + rowOffset, e.column + columnOffset);
    EXPECT_EQ(cell.character, e.character) << "row " << e.row << " column " << e.column;
    if (e.foreground >= 0) {
        EXPECT_EQ(cell.foreground, pcForeground[e.foreground]) << "row " << e.row << " column " << e.column;
    }
    EXPECT_EQ(cell.background, pcBackground[e.background]) << "row " << e.row << " column " << e.column;
}

const Expected sampleCells[] = {
    {1, 1, U' ', -1, 1},       {3, 9, U' ', -1, 1},      {3, 10, U'\u2554', 14, 1}, {3, 11, U'\u2550', 14, 1},
    {3, 13, U'\u2557', 14, 1}, {3, 14, U' ', -1, 1},     {4, 10, U'V', 4, 7},       {4, 15, U'X', 4, 7},
    {4, 16, U' ', -1, 7},      {4, 17, U'\u2588', 4, 7}, {4, 19, U'\u2588', 4, 7},  {4, 20, U' ', -1, 1},
    {25, 1, U'\u221a', 10, 0}, {25, 2, U' ', -1, 1},     {25, 80, U'Z', 12, 3},     {24, 80, U' ', -1, 1},
};

TEST(Renderer, PaletteOrder) {
    for (int c = 0; c < 16; ++c) EXPECT_EQ(terminal::foregroundCode(c), pcForeground[c]) << c;
    for (int c = 0; c < 8; ++c) EXPECT_EQ(terminal::backgroundCode(c), pcBackground[c]) << c;
}

TEST(Renderer, FrameThenOneCellThenNothing) {
    TerminalModel model(80, 25);
    Renderer renderer;
    renderer.resize(80, 25);
    Screen screen = sampleScreen();
    const std::string first = render(renderer, screen);
    model.feed(first);
    EXPECT_TRUE(model.unknown().empty()) << model.unknown().front();
    for (const Expected& e : sampleCells) expectCell(model, e);
    for (int column = 21; column <= 80; ++column) expectCell(model, {10, column, U' ', -1, 1});

    // One cell changes: the cursor goes there and only its glyph is written.
    screen.moveCursor(12, 40);
    screen.setColour(15, 1);
    screen.write("Q", false);
    const std::string second = render(renderer, screen);
    EXPECT_EQ(second, "\x1b[12;40H\x1b[97;44mQ");
    model.feed(second);
    expectCell(model, {12, 40, U'Q', 15, 1});
    for (const Expected& e : sampleCells) expectCell(model, e);

    EXPECT_EQ(render(renderer, screen), "");
}

// Adjacent cells follow each other without cursor moves, colours are set only
// when they change, and a one-cell gap is crossed as cheaply as it can be.
TEST(Renderer, RunsAndGaps) {
    TerminalModel model(80, 25);
    Renderer renderer;
    Screen screen = sampleScreen();
    model.feed(render(renderer, screen));
    screen.setColour(15, 1);
    screen.moveCursor(8, 5);
    screen.write("ABC", false);
    screen.setColour(14, 1);
    screen.write("D", false);
    EXPECT_EQ(render(renderer, screen), "\x1b[8;5H\x1b[97;44mABC\x1b[93mD");

    // Two changes with one unchanged blank between: rewriting the blank (one
    // byte) is shorter than moving the cursor.
    screen.moveCursor(9, 5);
    screen.write("E", false);
    screen.moveCursor(9, 7);
    screen.write("F", false);
    EXPECT_EQ(render(renderer, screen), "\x1b[9;5HE F");
    // A long gap is crossed by moving.
    screen.moveCursor(10, 5);
    screen.write("G", false);
    screen.moveCursor(10, 30);
    screen.write("H", false);
    EXPECT_EQ(render(renderer, screen), "\x1b[10;5HG\x1b[24CH");
}

TEST(Renderer, BlinkAndMouseCursor) {
    Screen screen = sampleScreen();
    TerminalModel model(80, 25);
    Renderer renderer;
    model.feed(render(renderer, screen, platform::CellPosition{4, 10}, false));
    expectCell(model, {25, 1, U' ', -1, 0});  // the blinking mark hidden
    expectCell(model, {4, 10, U'V', 3, 0});   // red on white inverted: cyan on black
    model.feed(render(renderer, screen, platform::CellPosition{1, 1}, true));
    expectCell(model, {25, 1, U'\u221a', 10, 0});  // shown again
    expectCell(model, {4, 10, U'V', 4, 7});        // the cell's own colours back
    // A blank cell whose foreground is its background still shows the cursor.
    const ModelCell& corner = model.at(1, 1);
    EXPECT_EQ(corner.background, pcBackground[6]);  // a blank on blue: brown behind
    screen.setColour(1, 1);
    screen.moveCursor(2, 2);
    screen.write(" ", false);
    model.feed(render(renderer, screen, platform::CellPosition{2, 2}, true));
    EXPECT_NE(model.at(2, 2).background, pcBackground[1]);
}

TEST(Renderer, CentredInALargerTerminal) {
    TerminalModel model(100, 30);
    Renderer renderer;
    renderer.resize(100, 30);
    EXPECT_EQ(renderer.originColumn(), 10);
    EXPECT_EQ(renderer.originRow(), 2);
    Screen screen = sampleScreen();
    model.feed(render(renderer, screen));
    EXPECT_TRUE(model.unknown().empty());
    for (const Expected& e : sampleCells) expectCell(model, e, 2, 10);
    for (int row : {1, 2, 28, 29, 30}) expectCell(model, {row, 50, U' ', -1, 0});
    for (int column : {1, 10, 91, 100}) expectCell(model, {15, column, U' ', -1, 0});
}

TEST(Renderer, TooSmallThenEnlarged) {
    Renderer renderer;
    renderer.resize(60, 20);
    Screen screen = sampleScreen();
    TerminalModel small(60, 20);
    small.feed(render(renderer, screen));
    EXPECT_NE(small.rowText(1).find("at least 80 x 25"), std::string::npos) << small.rowText(1);
    EXPECT_EQ(render(renderer, screen), "");  // shown once
    renderer.resize(80, 25);
    TerminalModel model(80, 25);
    model.feed(render(renderer, screen));
    for (const Expected& e : sampleCells) expectCell(model, e);
}

}  // namespace
