// The lost-mouse screen: the game cannot be played without a mouse driver,
// so it explains this on two pages and ends the program.
#include "screens/lostmouse.h"

#include <span>

#include "draw/panel.h"
#include "draw/textat.h"
#include "screens/keywait.h"
#include "screens/tunes.h"

namespace {

struct PageLine {
    int row;
    int foreground;  // on red
    const char* text;  // 35 characters
};

constexpr PageLine lostPage[] = {
    {7, 0, "       L O S T     M O U S E       "},
    {9, 14, "    YOUR COMPUTER SYSTEM CLAIMS    "},
    {10, 14, "      THAT YOUR MOUSE IS LOST      "},
    {12, 14, " THAT LITTLE CRITTER DOES NOT SEEM "},
    {13, 14, "          TO BE INSTALLED          "},
    {15, 14, "  PLEASE CHECK THE RODENTS MANUAL  "},
    {16, 14, "      FOR PROPER INSTALLATION      "},
    {18, 0, "            (SPACE BAR)            "},
};

constexpr PageLine sorryPage[] = {
    {7, 0, "             S O R R Y             "},
    {9, 14, "   THE VARMIX CAN ONLY BE PLAYED   "},
    {10, 14, "  IF YOU HAVE A COMPATABLE RODENT  "},
    {12, 14, "  PLEASE COME BACK AFTER YOU HAVE  "},
    {13, 14, "     FOUND THAT LITTLE CRITTER     "},
    {15, 14, " YOU WILL NOW BE REUNITED WITH DOS "},
    {16, 14, "      HAVE A PLEASANT JOURNEY      "},
    {18, 0, "            (SPACE BAR)            "},
};

// Each page blanks the yellow-on-red frame, sounds the alarm whatever the
// sound setting and waits for a key.
void showPage(std::span<const PageLine> page) {
    drawPanel(5, 22, 39, 17, 14, 4, 0, 0, 2, 0, 0);
    for (const PageLine& line : page) writeTextAt(line.row, 24, line.foreground, 4, line.text);
    playEndTune(0);
    waitForKey();
}

}  // namespace

void showLostMouse() {
    setTextMode();
    setColour(7, 0);
    clearScreen();
    showPage(lostPage);
    showPage(sorryPage);
    setColour(7, 1);
    clearScreen();
    endProgram();
}
