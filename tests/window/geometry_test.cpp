// The picture's scale and place in the window and the cell under the pointer.
#include <gtest/gtest.h>

#include "platform/window/geometry.h"

using window::Rect;

// Twice the picture takes 1280 x 800, and a display of just that size counts as holding it. One
// pixel less in width gives 1. A larger display still gives 2, and one smaller than the picture
// still gives 1, not 0.
TEST(Geometry, TheWindowOpensAtTwiceThePictureWhenTheDisplayHoldsIt) {
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {
        {1920, 1080, 2}, {3840, 2160, 2}, {1280, 800, 2}, {1279, 800, 1}, {1366, 768, 1}, {640, 400, 1}, {300, 200, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window::windowScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

// The tighter side sets the scale. For 1920 x 1080 that is min(1920 / 640, 1080 / 400) = 2.7, so
// the picture is 1728 wide and (1920 - 1728) / 2 = 96 from the left. An odd spare pixel goes to
// the right, and a window without width gives an empty picture.
TEST(Geometry, ThePictureKeepsItsAspectAndIsCentred) {
    struct Case {
        int width, height;
        Rect picture;
    };
    const Case cases[] = {
        {1280, 800, {0, 0, 1280, 800}},
        {640, 400, {0, 0, 640, 400}},
        {1920, 1080, {96, 0, 1728, 1080}},  // bands left and right
        {800, 800, {0, 150, 800, 500}},     // bands above and below
        {1000, 400, {180, 0, 640, 400}},
        {641, 400, {0, 0, 640, 400}},
        {0, 400, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window::fitPicture(c.width, c.height), c.picture) << c.width << "x" << c.height;
}

// Rows and columns count from 1, and a cell is 8 x 16 picture pixels, so 16 x 32 when doubled. The
// point (112, 581) gives column 112 / 16 + 1 = 8 and row 581 / 32 + 1 = 19, both divisions rounded
// down.
TEST(Geometry, ThePointerIsOverTheCellItsPixelBelongsTo) {
    struct Case {
        Rect picture;
        int x, y;
        int row, column;
    };
    const Rect doubled{0, 0, 1280, 800};
    const Rect banded{96, 0, 1728, 1080};  // 2.7 window pixels to a picture pixel
    const Case cases[] = {
        {doubled, 0, 0, 1, 1},
        {doubled, 15, 31, 1, 1},
        {doubled, 16, 32, 2, 2},
        {doubled, 1279, 799, 25, 80},
        {doubled, 56 * 2, 18 * 32 + 5, 19, 8},
        // Outside the picture the pointer stops at its edge.
        {doubled, -40, 400, 13, 1},
        {doubled, 5000, -3, 1, 80},
        {banded, 95, 0, 1, 1},
        {banded, 96 + 1727, 1079, 25, 80},
        {banded, 96 + 21, 43, 1, 1},  // 21 / 2.7 = 7.8: still the first cell; 43 / 2.7 = 15.9
        {banded, 96 + 22, 44, 2, 2},  // 22 / 2.7 = 8.1 and 44 / 2.7 = 16.3
    };
    for (const Case& c : cases) {
        const platform::CellPosition cell = window::cellAt(c.picture, c.x, c.y);
        EXPECT_EQ(cell.row, c.row) << c.x << ", " << c.y;
        EXPECT_EQ(cell.column, c.column) << c.x << ", " << c.y;
    }
}

// The left edge belongs to the picture and the right edge does not: 96 is inside, 96 + 1728 = 1824
// is outside.
TEST(Geometry, OnlyThePictureHidesTheSystemPointer) {
    const Rect banded{96, 0, 1728, 1080};
    EXPECT_FALSE(banded.contains(95, 500));
    EXPECT_TRUE(banded.contains(96, 500));
    EXPECT_TRUE(banded.contains(1823, 1079));
    EXPECT_FALSE(banded.contains(1824, 500));
}
