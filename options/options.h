// The game options menu and its time and speed menus.
#pragma once

void optionsMenu();
void selectGameTime();
void selectGameSpeed();
