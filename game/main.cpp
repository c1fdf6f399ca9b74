// varmix: the game.
#include "game/startup.h"
#include "platform/frontend_main.h"

int main() { return frontEndMain("varmix", startUp); }
