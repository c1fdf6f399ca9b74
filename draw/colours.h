// The PC text palette by name, for the foregrounds and backgrounds of the
// game's screens.
#pragma once

inline constexpr int black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6, white = 7;
inline constexpr int darkGrey = 8, lightBlue = 9, lightGreen = 10, lightCyan = 11, lightRed = 12, lightMagenta = 13,
                     yellow = 14, brightWhite = 15;

// The foreground that shows `colour` blinking.
constexpr int blinking(int colour) { return colour + 16; }
