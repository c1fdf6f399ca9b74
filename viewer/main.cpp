// varguide: the game's documentation viewer.
#include "platform/frontend_main.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
    return frontEndMain({.name = "varguide", .run = runViewer, .usesMouse = false}, argc, argv);
}
