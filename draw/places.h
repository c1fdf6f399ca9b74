// Where the game's values stand on its screen, named once for the code that
// draws them, and the mouse's pixels of a cell for the code that tests a
// press against what was drawn.
#pragma once

struct Place {
    int row;
    int column;
};

// The status line, row 2: the values that the game writes after the labels
// MIN:, SEC:, TIME OUTS REMAINING: and SCORE:.
inline constexpr Place minuteField{2, 15};
inline constexpr Place secondsField{2, 23};
inline constexpr Place timeOutsField{2, 54};
inline constexpr Place scoreField{2, 68};

// The summary of a finished game on row 25: its minutes, the bonus and the
// score.
inline constexpr Place summaryMinutes{25, 25};
inline constexpr Place summaryBonus{25, 38};
inline constexpr Place summaryScore{25, 55};

// The mouse reports presses in the pixels of a 640 x 200 virtual screen, the
// top left pixel of a cell.
constexpr int pixelX(int column) { return 8 * (column - 1); }
constexpr int pixelY(int row) { return 8 * (row - 1); }
