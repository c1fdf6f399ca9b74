// The screen as a front-end last presented it.
#include "platform/presented.h"

#include <algorithm>

namespace platform {

// Finds which cells need drawing again. A cheap version test runs first, and the cells are
// compared one by one when the version or a visible blink phase changed, or when nothing is known
// yet. The screen's address is part of the version, so switching screens counts as a change.
bool ScreenVersion::update(const Screen& screen, std::optional<CellPosition> mouseCursor) {
    if (&screen == screen_ && screen.changes() == changes_ && mouseCursor == mouseCursor_) return false;
    screen_ = &screen;
    changes_ = screen.changes();
    mouseCursor_ = mouseCursor;
    return true;
}

void PresentedScreen::forget() {
    known_ = false;
    version_.forget();
}

bool PresentedScreen::update(const Screen& screen, std::optional<CellPosition> mouseCursor, bool blinkOn) {
    const bool newVersion = version_.update(screen, mouseCursor);
    if (newVersion) blinking_ = anyBlink(screen);
    // The phase matters only while something blinks.
    const bool newPhase = blinking_ && blinkOn != blinkOn_;
    blinkOn_ = blinkOn;
    // A non-empty area_ must go on to the reset below, or the last update's changes would be
    // reported again.
    if (area_.empty() && known_ && !newVersion && !newPhase) return false;
    changed_.reset();
    area_ = CellArea{};
    if (known_ && !newVersion && !newPhase) return false;
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            const bool underCursor = mouseCursor == CellPosition{row, column};
            const CellLook look = lookOf(screen.cell(row, column), underCursor, blinkOn);
            const std::size_t i = index(row, column);
            if (known_ && looks_[i] == look) continue;
            looks_[i] = look;
            changed_.set(i);
            // Starts from this cell, as the empty area's top of 1 would hold the minimum there.
            if (area_.empty()) area_ = CellArea{row, column, row, column};
            area_.top = std::min(area_.top, row);
            area_.bottom = std::max(area_.bottom, row);
            area_.left = std::min(area_.left, column);
            area_.right = std::max(area_.right, column);
        }
    known_ = true;
    return !area_.empty();
}

}  // namespace platform
