// The renderer: frames in, the bytes that make an xterm-compatible terminal
// show them out. It remembers what the terminal shows and writes only the
// cells that differ, moving the cursor only across cells it skips and
// changing colour only when the colour changes. Pure: it writes nothing itself.
#pragma once

#include <string>

#include "platform/terminal/frame.h"

namespace terminal {

// Shown while the terminal is smaller than the PC screen.
inline constexpr const char* tooSmallMessage = "Please make this terminal at least 80 x 25.";

class Renderer {
public:
    // The terminal's size in cells; a change repaints everything.
    void resize(int columns, int rows);
    // Forget what the terminal shows (after the terminal was given back and
    // taken again): the next frame is painted in full.
    void invalidate() { valid_ = false; }

    bool fits() const { return columns_ >= platform::screenColumns && rows_ >= platform::screenRows; }
    // The PC screen stands centred on black: its cell (1, 1) is the terminal's
    // (originRow + 1, originColumn + 1).
    int originRow() const { return (rows_ - platform::screenRows) / 2; }
    int originColumn() const { return (columns_ - platform::screenColumns) / 2; }

    // Appends the bytes that bring the terminal from what it shows to `frame`
    // (nothing when they are the same) and takes note that it shows it.
    void render(const Frame& frame, std::string& out);

private:
    struct Pen {
        int row = 0;  // the terminal cursor, 1-based; 0 when not known
        int column = 0;
        int foreground = -1;  // the colours in force; -1 when not known
        int background = -1;
    };
    void paintTooSmall(std::string& out);
    void clearToBlack(std::string& out);
    void moveTo(int row, int column, std::string& out);

    Frame shown_{};
    Pen pen_;
    bool valid_ = false;
    bool tooSmallShown_ = false;
    int columns_ = platform::screenColumns;
    int rows_ = platform::screenRows;
};

// The SGR codes of the PC palette: PC colour 1 is blue (ANSI 4), 4 red (ANSI 1).
int foregroundCode(int pcColour);  // 30-37, 90-97
int backgroundCode(int pcColour);  // 40-47

}  // namespace terminal
