// The picture's place in the window.
#include "platform/window/geometry.h"

#include <algorithm>

#include "platform/window/raster.h"

namespace window {

int windowScale(int displayWidth, int displayHeight) {
    // Tries twice the picture first, 1280 x 800, and steps down if either side is too big. A 1366
    // x 768 display has the width but not the height, so the answer is 1.
    int scale = 2;
    while (scale > 1 && (pictureWidth * scale > displayWidth || pictureHeight * scale > displayHeight)) --scale;
    return scale;
}

Rect fitPicture(int areaWidth, int areaHeight) {
    // An area with no size gives an empty picture, for which cellAt answers cell (1, 1) rather
    // than divide by zero.
    if (areaWidth <= 0 || areaHeight <= 0) return Rect{0, 0, 0, 0};
    Rect picture;
    // Width over height against 640 / 400, in whole numbers.
    if (static_cast<long long>(areaWidth) * pictureHeight <= static_cast<long long>(areaHeight) * pictureWidth) {
        // The area is the narrower shape, so its width decides: 1000 x 1000 gives a picture 1000 x
        // 625, placed at y = 187.
        picture.width = areaWidth;
        picture.height = areaWidth * pictureHeight / pictureWidth;
    } else {
        picture.height = areaHeight;
        picture.width = areaHeight * pictureWidth / pictureHeight;
    }
    picture.x = (areaWidth - picture.width) / 2;
    picture.y = (areaHeight - picture.height) / 2;
    return picture;
}

platform::CellPosition cellAt(const Rect& picture, int x, int y) {
    if (picture.width <= 0 || picture.height <= 0) return {1, 1};
    // Multiplied up in 64 bits before the single division below, so cells come out right at sizes
    // that are not whole multiples of the picture.
    const long long px = static_cast<long long>(x - picture.x) * pictureWidth;
    const long long py = static_cast<long long>(y - picture.y) * pictureHeight;
    // Floor division, so that a pointer left of or above the picture clamps to 1.
    auto floorDiv = [](long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const long long column = floorDiv(px, static_cast<long long>(picture.width) * cellWidth) + 1;
    const long long row = floorDiv(py, static_cast<long long>(picture.height) * cellHeight) + 1;
    return {static_cast<int>(std::clamp<long long>(row, 1, platform::screenRows)),
            static_cast<int>(std::clamp<long long>(column, 1, platform::screenColumns))};
}

}  // namespace window
