// What a front-end last presented: the screen's version (its count of
// changes and the mouse cursor), and every cell as it looked then, through
// platform::lookOf with the blink phase and the mouse cursor. Presenting
// again costs a comparison when nothing changed, and only the cells whose
// look changed are drawn again.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

#include "platform/display.h"
#include "platform/frontend.h"
#include "platform/screen.h"

namespace platform {

// Whether the screen's cells or the mouse cursor changed since the last
// look: Screen::changes() and the cursor, compared.
class ScreenVersion {
public:
    // Takes note of `screen` and `mouseCursor`; true when either differs from
    // the last note, and at the first.
    bool update(const Screen& screen, std::optional<CellPosition> mouseCursor);
    // The next update is taken as a change.
    void forget() { screen_ = nullptr; }

private:
    const Screen* screen_ = nullptr;
    std::uint64_t changes_ = 0;
    std::optional<CellPosition> mouseCursor_;
};

// The rows and columns (from 1) that hold the cells one update changed.
struct CellArea {
    int top = 1;
    int left = 1;
    int bottom = 0;
    int right = 0;

    bool empty() const { return bottom < top; }
    bool operator==(const CellArea&) const = default;
};

class PresentedScreen {
public:
    // Brings the looks up to date with `screen` shown with the mouse cursor on
    // `mouseCursor` (nothing while it is hidden) in the blink phase `blinkOn`
    // (platform::blinkShown). Returns whether any cell's look changed;
    // changed() and changedArea() say which.
    bool update(const Screen& screen, std::optional<CellPosition> mouseCursor, bool blinkOn);
    // Forgets what was presented: the next update changes every cell.
    void forget();

    // Whether blinking cells are shown: the front-end then presents again at
    // platform::nextBlinkChange.
    bool blinking() const { return blinking_; }
    const CellLook& look(int row, int column) const { return looks_[index(row, column)]; }
    // Whether the last update changed the cell's look.
    bool changed(int row, int column) const { return changed_[index(row, column)]; }
    CellArea changedArea() const { return area_; }

private:
    static std::size_t index(int row, int column) {
        return static_cast<std::size_t>((row - 1) * screenColumns + (column - 1));
    }

    ScreenVersion version_;
    bool known_ = false;  // looks_ hold what was presented
    bool blinking_ = false;
    bool blinkOn_ = true;
    std::array<CellLook, screenRows * screenColumns> looks_{};
    std::bitset<screenRows * screenColumns> changed_;
    CellArea area_;
};

}  // namespace platform
