// The bonus screen of a game in which VARMIX never crossed the wall.
#pragma once

void showBonus();
