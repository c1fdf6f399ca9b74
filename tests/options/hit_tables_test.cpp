// The hit boxes of the options, time and speed menus: each box is exactly
// the 3 x 3 cells of its small frame, and the cells around it choose nothing.
#include <gtest/gtest.h>

#include "options/optionsmenu.h"
#include "options/selectmenus.h"

namespace {

int pixelX(int column) { return 8 * (column - 1); }
int pixelY(int row) { return 8 * (row - 1); }

// Item i's box: rows 3i + 3 to 3i + 5, columns 28 to 30.
TEST(OptionsMenuHits, EveryCellOfTheScreen) {
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            int expected = 0;
            for (int item = 1; item <= 5; ++item)
                if (row >= 3 * item + 3 && row <= 3 * item + 5 && column >= 28 && column <= 30) expected = item;
            EXPECT_EQ(optionsItemAt(pixelX(column), pixelY(row)), expected) << "row " << row << ", column " << column;
        }
}

// The frames' top rows and left columns: three bands of five.
constexpr int tops[] = {8, 13, 18};
constexpr int lefts[] = {6, 21, 36, 51, 66};

TEST(SelectMenuHits, EveryCellOfTheScreen) {
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            int expected = 0;
            for (int band = 0; band < 3; ++band)
                for (int place = 0; place < 5; ++place)
                    if (row >= tops[band] && row <= tops[band] + 2 && column >= lefts[place] &&
                        column <= lefts[place] + 2)
                        expected = 5 * band + place + 1;
            EXPECT_EQ(selectItemAt(pixelX(column), pixelY(row)), expected) << "row " << row << ", column " << column;
        }
}

// The design's pixel bounds, inclusive, and one pixel beyond each.
TEST(SelectMenuHits, PixelBoundsAreInclusive) {
    EXPECT_EQ(selectItemAt(40, 56), 1);
    EXPECT_EQ(selectItemAt(56, 72), 1);
    EXPECT_EQ(selectItemAt(39, 56), 0);
    EXPECT_EQ(selectItemAt(57, 56), 0);
    EXPECT_EQ(selectItemAt(40, 55), 0);
    EXPECT_EQ(selectItemAt(40, 73), 0);
    EXPECT_EQ(selectItemAt(536, 152), 15);
    EXPECT_EQ(selectItemAt(537, 152), 0);
    EXPECT_EQ(optionsItemAt(216, 40), 1);
    EXPECT_EQ(optionsItemAt(232, 152), 5);
    EXPECT_EQ(optionsItemAt(233, 152), 0);
    EXPECT_EQ(optionsItemAt(216, 153), 0);
}

// The options boxes and the time and speed boxes share no column, so the
// press that chose in one menu chooses nothing in the other.
TEST(MenuHits, NoPressChoosesInBothMenus) {
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            EXPECT_FALSE(optionsItemAt(pixelX(column), pixelY(row)) != 0 &&
                         selectItemAt(pixelX(column), pixelY(row)) != 0)
                << "row " << row << ", column " << column;
}

TEST(SpeedCounts, FollowTheSpeedTable) {
    const int counts[] = {18000, 17000, 16000, 15000, 14000, 13000, 12000, 11000,
                          10000, 9000,  8000,  7000,  6000,  5000,  4000};
    for (int item = 1; item <= 15; ++item) EXPECT_EQ(speedCountOf(item), counts[item - 1]) << item;
}

}  // namespace
