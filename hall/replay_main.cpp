// varmix-replay: the hall's replaying child, a program of its own so that
// each replay loads only the game, the recording and the walls around them
// (hall/verify.h, hall/sandbox.h). It reads a recording on standard input
// and answers its verification on standard output; the hall starts it.
#include "hall/verify.h"

int main(int argc, char**) {
    if (argc != 1) return 2;
    return hall::replayChildMain();
}
