// The backgrounds that the viewer's pages are written over, and the exit
// screen.
#pragma once

void drawOuterFrame();      // white screen, red double frame: title and exit screens
void drawTitleBoxes();      // the title screen's two red boxes with their shadows
void drawPageBackground();  // black screen in a red shaded border: every page
void drawExitBox();         // the exit screen's red box with its shadow
void drawExitPicture();     // THE END, the last key and the blue screen left behind
