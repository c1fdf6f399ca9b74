// The texts of the viewer's pages, as tables of lines. A page line covers the
// text area of a page, columns 10 to 71: 62 characters padded with blanks, so
// that it paints over whatever the background left there.
#pragma once

#include <array>
#include <string_view>

inline constexpr int pageLineWidth = 62;

// An information page that follows the common layout: the title on row 6,
// its heading on row 8, a blank row 9, the body on rows 10 to 18 and the
// prompt on row 20.
struct InfoPage {
    char letter;
    std::string_view heading;              // row 8, red on black
    std::array<std::string_view, 9> body;  // rows 10 to 18, white on black
    int redRow;                            // a body row written red instead, 0 for none
};

// Pages B to Q in letter order; page R, the disclaimer, has a layout of its own.
extern const std::array<InfoPage, 16> infoPages;
const InfoPage* infoPage(char letter);  // nullptr outside B to Q

// The common texts of the information pages.
extern const std::string_view pageTitle;       // row 6
extern const std::string_view blankPageLine;   // row 9
extern const std::string_view standardPrompt;  // row 20

// Page R: its title, the six lines of the disclaimer (rows 8 to 18, every
// other row) and its own prompt, used when all pages are read in turn.
extern const std::string_view disclaimerTitle;
extern const std::array<std::string_view, 6> disclaimerLines;
extern const std::string_view disclaimerPrompt;

// The introduction: its title on row 6 and eleven lines on rows 8 to 18.
extern const std::string_view introTitle;
extern const std::array<std::string_view, 11> introLines;

// The selection menu: the title line (row 6), the heading (row 8), the nine
// entry lines (rows 10 to 18) and the way out (row 20).
extern const std::string_view menuTitleLine;
extern const std::string_view menuHeading;
extern const std::array<std::string_view, 9> menuEntries;
extern const std::string_view menuReturnLine;

// The title screen: the name and subtitle in the upper box, the maker's
// notice in the lower one (its first line bright) and the key prompt below.
extern const std::string_view titleName;
extern const std::string_view titleSubtitle;
extern const std::array<std::string_view, 4> titleNotice;
extern const std::string_view titlePrompt;

// The maker's one-line notice under THE END on the exit screen.
extern const std::string_view exitNotice;
