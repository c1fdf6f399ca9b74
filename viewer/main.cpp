// varguide: the game's documentation viewer.
#include "platform/frontend_main.h"

void runViewer();

int main() { return frontEndMain("varguide", runViewer); }
