// What counts as a change of the screen (Screen::changes), and the screen as
// a front-end last presented it: which cells' looks changed, with blink and
// the mouse cursor.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/presented.h"

namespace {

using platform::CellArea;
using platform::CellPosition;
using platform::PresentedScreen;
using platform::Screen;

// The screen-level operations, each with whether it changes a cell.
TEST(ScreenChanges, CountOnlyWhatChangesACell) {
    struct Case {
        const char* what;
        std::function<void(Screen&)> act;
        bool changes;
    };
    // Each operation runs on a fresh screen, where writing a space in the starting colours changes
    // nothing. Clearing counts as a change even there.
    const Case cases[] = {
        {"a new glyph", [](Screen& s) { s.write("A", false); }, true},
        {"the same glyph in the same colours", [](Screen& s) { s.write(" ", false); }, false},
        {"the same glyph in another colour",
         [](Screen& s) {
             s.setColour(4, 0);
             s.write(" ", false);
         },
         true},
        {"the blink flag alone",
         [](Screen& s) {
             // 23 is 7 with the blink's 16 added, so the glyph and both colours stay as they were
             // and only the flag differs.
             s.setColour(23, 0);
             s.write(" ", false);
         },
         true},
        {"moving the cursor", [](Screen& s) { s.moveCursor(12, 40); }, false},
        {"setting the colour", [](Screen& s) { s.setColour(14, 1); }, false},
        {"clearing", [](Screen& s) { s.clear(); }, true},
        {"a newline within the window", [](Screen& s) { s.newLine(); }, false},
        {"a newline that scrolls",
         [](Screen& s) {
             // Row 24 is where a newline scrolls, although the screen has 25 rows.
             s.moveCursor(24, 1);
             s.newLine();
         },
         true},
        {"an empty text", [](Screen& s) { s.write("", true); }, false},
    };
    for (const Case& c : cases) {
        // A new screen for each case keeps the colours, cells and cursor of one from reaching the
        // next.
        Screen s;
        const std::uint64_t before = s.changes();
        c.act(s);
        // Only a difference in the count is asked for; by how much it rises is left open.
        EXPECT_EQ(s.changes() != before, c.changes) << c.what;
    }
}

// Writes an area as top,left-bottom,right, counted from 1 with both ends included, so a single
// cell reads 5,9-5,9.
std::string area(const CellArea& a) {
    if (a.empty()) return "none";
    return std::to_string(a.top) + "," + std::to_string(a.left) + "-" + std::to_string(a.bottom) + "," +
           std::to_string(a.right);
}

TEST(PresentedScreen, TheFirstUpdateChangesEveryCellThenNothingUntilTheScreenDoes) {
    Screen s;
    PresentedScreen shown;
    // The arguments are the screen, the mouse cursor's cell if there is one, and whether the blink
    // is in its shown phase. With nothing presented before, every cell counts as changed.
    EXPECT_TRUE(shown.update(s, std::nullopt, true));
    EXPECT_EQ(area(shown.changedArea()), "1,1-25,80");
    EXPECT_TRUE(shown.changed(25, 80));
    // An update compares with the one before it, so repeating it with the same input empties the
    // area.
    EXPECT_FALSE(shown.update(s, std::nullopt, true));
    EXPECT_EQ(area(shown.changedArea()), "none");
    EXPECT_FALSE(shown.changed(25, 80));

    s.moveCursor(3, 5);
    s.setColour(14, 1);
    s.write("AB", false);
    s.moveCursor(7, 2);
    s.write("C", false);
    EXPECT_TRUE(shown.update(s, std::nullopt, true));
    // The area is the one box around all changes: AB covers columns 5 and 6 of row 3, C is at
    // column 2 of row 7, hence rows 3 to 7 and columns 2 to 6. Cells inside it need not have
    // changed, which changed() tells one by one.
    EXPECT_EQ(area(shown.changedArea()), "3,2-7,6");
    EXPECT_TRUE(shown.changed(3, 5));
    EXPECT_TRUE(shown.changed(3, 6));
    EXPECT_TRUE(shown.changed(7, 2));
    EXPECT_FALSE(shown.changed(3, 2)) << "inside the area, unchanged";
    EXPECT_EQ(shown.look(3, 5), (platform::CellLook{'A', 14, 1}));

    // Writing what is there already changes no look.
    s.moveCursor(3, 5);
    // The colours are still 14 on 1 from above, so this A equals the one already there.
    s.write("A", false);
    EXPECT_FALSE(shown.update(s, std::nullopt, true));
}

TEST(PresentedScreen, TheMouseCursorChangesTheCellsItLeavesAndEnters) {
    Screen s;
    PresentedScreen shown;
    shown.update(s, std::nullopt, true);
    EXPECT_TRUE(shown.update(s, CellPosition{5, 9}, true));
    EXPECT_EQ(area(shown.changedArea()), "5,9-5,9");
    EXPECT_EQ(shown.look(5, 9), platform::lookOf(s.cell(5, 9), true, true));
    EXPECT_TRUE(shown.update(s, CellPosition{6, 9}, true));
    // Two cells change in one update: row 5 gets its own look back and row 6 is inverted.
    EXPECT_EQ(area(shown.changedArea()), "5,9-6,9");
    EXPECT_EQ(shown.look(5, 9), platform::lookOf(s.cell(5, 9), false, true));
    // Without a cursor only the cell it left changes.
    EXPECT_TRUE(shown.update(s, std::nullopt, true));
    EXPECT_EQ(area(shown.changedArea()), "6,9-6,9");
}

TEST(PresentedScreen, OnlyBlinkingCellsChangeWithTheBlinkPhase) {
    Screen s;
    PresentedScreen shown;
    shown.update(s, std::nullopt, true);
    // The phase alone is no change; some cell has to blink for it to matter.
    EXPECT_FALSE(shown.update(s, std::nullopt, false)) << "nothing blinks";
    EXPECT_FALSE(shown.blinking());

    s.moveCursor(25, 1);
    s.setColour(26, 0);
    s.write("\xfb", false);
    shown.update(s, std::nullopt, true);
    EXPECT_TRUE(shown.blinking());
    EXPECT_EQ(shown.look(25, 1), (platform::CellLook{0xfb, 10, 0}));
    EXPECT_TRUE(shown.update(s, std::nullopt, false));
    EXPECT_EQ(area(shown.changedArea()), "25,1-25,1");
    // In the hidden phase the look is a blank, character 32, with the background 0 as both
    // colours.
    EXPECT_EQ(shown.look(25, 1), (platform::CellLook{32, 0, 0}));
    EXPECT_FALSE(shown.update(s, std::nullopt, false));
    // Under the mouse cursor a blinking cell does not blink.
    EXPECT_TRUE(shown.update(s, CellPosition{25, 1}, true));
    EXPECT_FALSE(shown.update(s, CellPosition{25, 1}, false));

    // The blinking colour 26 is still set here, so a plain one replaces it before the screen is
    // cleared.
    s.setColour(7, 0);
    s.clear();
    shown.update(s, std::nullopt, false);
    EXPECT_FALSE(shown.blinking());
}

TEST(PresentedScreen, ForgettingChangesEveryCellAgain) {
    Screen s;
    PresentedScreen shown;
    shown.update(s, std::nullopt, true);
    // The screen, cursor and phase all stay the same, so the full area below can come only from
    // forgetting.
    shown.forget();
    EXPECT_TRUE(shown.update(s, std::nullopt, true));
    EXPECT_EQ(area(shown.changedArea()), "1,1-25,80");
}

// Another screen object is another screen, even with the same count.
TEST(ScreenVersion, TellsAChangeOfTheScreenOrTheCursor) {
    Screen a;
    Screen b;
    platform::ScreenVersion version;
    EXPECT_TRUE(version.update(a, std::nullopt));
    EXPECT_FALSE(version.update(a, std::nullopt));
    // The cursor's cell is part of the version, so moving it counts although the screen is
    // untouched.
    EXPECT_TRUE(version.update(a, CellPosition{1, 1}));
    EXPECT_FALSE(version.update(a, CellPosition{1, 1}));
    // Both screens are new and unwritten and the cursor is the same, so comparing only the change
    // count and the cursor would miss the switch.
    EXPECT_TRUE(version.update(b, CellPosition{1, 1}));
    b.write("x", false);
    EXPECT_TRUE(version.update(b, CellPosition{1, 1}));
    // After forgetting, the same screen and cursor count as new once more.
    version.forget();
    EXPECT_TRUE(version.update(b, CellPosition{1, 1}));
}

}  // namespace
