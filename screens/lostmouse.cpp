// The lost-mouse screen: the game cannot be played without a mouse driver,
// so it explains this on two pages and ends the program.
#include "screens/lostmouse.h"

#include <span>

#include "draw/colours.h"
#include "draw/panel.h"
#include "draw/textat.h"
#include "screens/keywait.h"
#include "screens/tunes.h"

namespace {

struct PageLine {
    int row;
    int foreground;    // on red
    const char* text;  // 35 characters
};

// clang-format off
constexpr PageLine lostPage[] = {
    {7, black, "       L O S T     M O U S E       "},
    {9, yellow, "    YOUR COMPUTER SYSTEM CLAIMS    "},
    {10, yellow, "      THAT YOUR MOUSE IS LOST      "},
    {12, yellow, " THAT LITTLE CRITTER DOES NOT SEEM "},
    {13, yellow, "          TO BE INSTALLED          "},
    {15, yellow, "  PLEASE CHECK THE RODENTS MANUAL  "},
    {16, yellow, "      FOR PROPER INSTALLATION      "},
    {18, black, "            (SPACE BAR)            "},
};
// clang-format on

// clang-format off
constexpr PageLine sorryPage[] = {
    {7, black, "             S O R R Y             "},
    {9, yellow, "   THE VARMIX CAN ONLY BE PLAYED   "},
    {10, yellow, "  IF YOU HAVE A COMPATABLE RODENT  "},
    {12, yellow, "  PLEASE COME BACK AFTER YOU HAVE  "},
    {13, yellow, "     FOUND THAT LITTLE CRITTER     "},
    {15, yellow, " YOU WILL NOW BE REUNITED WITH DOS "},
    {16, yellow, "      HAVE A PLEASANT JOURNEY      "},
    {18, black, "            (SPACE BAR)            "},
};
// clang-format on

// Each page blanks the yellow-on-red frame, sounds the alarm whatever the
// sound setting and waits for a key.
void showPage(std::span<const PageLine> page) {
    drawPanel(5, 22, 39, 17, yellow, red, black, black, 2, 0, 0);
    for (const PageLine& line : page) writeTextAt(line.row, 24, line.foreground, red, line.text);
    playEndTune(0);
    waitForKey();
}

}  // namespace

void showLostMouse() {
    setTextMode();
    setColour(white, black);
    clearScreen();
    showPage(lostPage);
    showPage(sorryPage);
    setColour(white, blue);
    clearScreen();
    endProgram();
}
