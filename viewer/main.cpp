// varguide: the game's documentation viewer.
#include "platform/frontend_main.h"
#include "viewer/viewer.h"

int main() { return frontEndMain("varguide", runViewer); }
