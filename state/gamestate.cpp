// The game program's one record of all its variables.
#include "state/gamestate.h"

GameState game;
