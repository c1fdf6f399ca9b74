// The text routines of the viewer: they write the fixed lines of the title
// screen, the introduction, the selection menu and the information pages over
// the background that the caller has drawn.
#pragma once

void showTitleText();
void showIntroPage();
void showMenu();
void showPage(char letter);  // "B" to "R"; any other letter writes nothing
void restorePrompt();        // the standard prompt over page R's own
