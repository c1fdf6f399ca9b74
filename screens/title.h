// The title, notice, lost-mouse and closing screens.
#pragma once

#include "platform/console.h"

[[noreturn]] void showLostMouse();
void showTitle();
void showNotice();
[[noreturn]] void showTheEnd();
void drawComputer(const Text& line1, const Text& line2, const Text& line3, const Text& line4, const Text& line5);
