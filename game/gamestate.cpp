// The game program's one record of all its variables.
#include "game/GameState.h"

GameState game;
