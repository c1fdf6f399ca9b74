// The console, keyboard, clock, tone, random and data-file services that the
// game and the viewer are written against: an 80 x 25 PC colour text screen,
// a polled keyboard with type-ahead, the time of day in clock ticks, a single
// tone voice and plain text files of comma-separated numbers.
//
// Texts are strings of code page 437 codes 0 to 255, never UTF-8; a front-end
// translates them for the display.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

using Text = std::string;

enum class Ending { stay, newLine };
inline constexpr Ending stay = Ending::stay;
inline constexpr Ending newLine = Ending::newLine;

// Screen: rows 1-25, columns 1-80, row first. Rows 1-24 scroll; row 25 never does.
void setTextMode();
void moveCursor(int row, int column);
void setColour(int foreground, int background);  // foreground 0-31 (16-31 blink), background 0-15
void clearScreen();
void writeText(const Text& text, Ending ending);
void writeInteger(std::int32_t value, Ending ending);                 // " 5 ", "-12 "
void writePicture(const Text& picture, double value, Ending ending);  // "#,###,###"

// Keyboard: the empty text when nothing waits, one character, or character 0
// and the PC scan code for keys without a character.
Text pollKey();
void forceCapitals();  // unshifted letters arrive as capitals, shifted as small letters

// Clock: time of day in whole clock ticks (18.2 a second), 0 at midnight.
float secondsSinceMidnight();
Text dateText();                // mm-dd-yyyy
Text timeText();                // hh:mm:ss, rounded to the second, 24:00:00 after 23:59:59.50
void waitSeconds(int seconds);  // 18 x n ticks plus n / 5; any key press ends it early

// The game's pace: a delay of `count` empty iterations of 25 microseconds each.
void speedDelay(int count);

// Tones: waits for the previous tone to end, starts this one and returns.
void playTone(double frequencyHz, double lengthTicks);

void seedRandom();    // mixes the clock into the generator; never resets it
double nextRandom();  // uniform in [0, 1)

// Ends the program with exit status 0; the screen keeps its contents.
[[noreturn]] void endProgram();

// Data files in the current folder: lines of decimal numbers separated by
// commas and ended by carriage return and line feed.
struct DataFile {
    int slot = -1;
};
DataFile openForReading(const Text& name);
DataFile openForWriting(const Text& name);  // the old file stays whole until closeFile
void closeFile(DataFile& file);
std::int32_t readNumber(DataFile& file);
void writeNumbers(DataFile& file, std::initializer_list<std::int32_t> values);

// Two games sharing a folder: from holdDataFile until releaseDataFile (or a
// failure report, or the end of the program) no other program reads or
// writes the data file `name`; one that tries waits. Reading a table, ranking
// a score and writing the table back between the two is one step that cannot
// lose another game's score. Holding a file that does not exist yet holds
// nothing.
void holdDataFile(const Text& name);
void releaseDataFile(const Text& name);

// The failure report: the message on a new line, "Hit any key to return to
// system" on the next, one key waited for, then exit status 1.
[[noreturn]] void failureReport(const Text& message);
