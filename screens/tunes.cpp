// The tunes shared by the game's screens.
#include "screens/tunes.h"

#include "platform/console.h"

void playEndTune(int soundOff) {
    if (soundOff != 0) return;
    for (int i = 0; i < 7; ++i) playTone(i % 2 == 0 ? 1260 : 1530, 1);
}
