// The text routines of the viewer: each places the cursor, sets the colour and
// writes the fixed lines of pages/pagetexts.h. Lines start in column 10 and end
// by column 72 at the latest, so a line break after them never scrolls.
#include "pages/pages.h"

#include "pages/pagetexts.h"
#include "platform/console.h"

namespace {
constexpr int white = 7, red = 4, brightWhite = 15, black = 0;
constexpr int textColumn = 10;

void writeLine(int row, int column, int foreground, int background, std::string_view text, Ending ending = newLine) {
    moveCursor(row, column);
    setColour(foreground, background);
    writeText(Text(text), ending);
}

// A line of a page in the text area, on the page background's black.
void pageLine(int row, int foreground, std::string_view text) { writeLine(row, textColumn, foreground, black, text); }

void showDisclaimer() {
    pageLine(6, brightWhite, disclaimerTitle);
    for (std::size_t i = 0; i < disclaimerLines.size(); ++i) {
        const int row = 8 + 2 * static_cast<int>(i);
        pageLine(row, white, disclaimerLines[i]);
        if (row < 18) pageLine(row + 1, white, blankPageLine);
    }
    pageLine(20, white, disclaimerPrompt);
}
}  // namespace

void showTitleText() {
    constexpr int column = 22, onRed = 4;
    writeLine(5, column, brightWhite, onRed, titleName);
    writeLine(7, column, black, onRed, titleSubtitle);
    writeLine(14, column, brightWhite, onRed, titleNotice[0]);
    for (int i = 1; i < 4; ++i) writeLine(15 + i, column, black, onRed, titleNotice[i]);
    writeLine(22, 20, black, white, titlePrompt, stay);
}

void showIntroPage() {
    pageLine(6, brightWhite, introTitle);
    for (std::size_t i = 0; i < introLines.size(); ++i) pageLine(8 + static_cast<int>(i), white, introLines[i]);
    pageLine(20, white, standardPrompt);
}

void showMenu() {
    pageLine(6, brightWhite, menuTitleLine);
    pageLine(8, red, menuHeading);
    // Each entry names two letters; they are written again in red.
    constexpr int secondLetterColumn = 42;
    for (std::size_t i = 0; i < menuEntries.size(); ++i) {
        const int row = 10 + static_cast<int>(i);
        const std::string_view entry = menuEntries[i];
        pageLine(row, white, entry);
        writeLine(row, textColumn, red, black, entry.substr(0, 1), stay);
        writeLine(row, secondLetterColumn, red, black, entry.substr(secondLetterColumn - textColumn, 1), stay);
    }
    // The way out reads (X = RETURN TO DOS), the brackets and "=" in white.
    pageLine(20, red, menuReturnLine);
    writeLine(20, 34, white, black, "=", stay);
    writeLine(20, 31, white, black, "(", stay);
    writeLine(20, 49, white, black, ")", stay);
}

void showPage(char letter) {
    if (letter == 'R') {
        showDisclaimer();
        return;
    }
    const InfoPage* page = infoPage(letter);
    if (page == nullptr) return;
    pageLine(6, brightWhite, pageTitle);
    pageLine(8, red, page->heading);
    pageLine(9, white, blankPageLine);
    for (std::size_t i = 0; i < page->body.size(); ++i) {
        const int row = 10 + static_cast<int>(i);
        pageLine(row, row == page->redRow ? red : white, page->body[i]);
    }
    pageLine(20, white, standardPrompt);
}

void restorePrompt() {
    setColour(white, black);
    moveCursor(20, textColumn);
    writeText(Text(standardPrompt), newLine);
}
