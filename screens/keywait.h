// The key wait of the game's screens.
#pragma once

// Waits for any key and discards it: Escape, function and cursor keys end the
// wait as the space bar does, although the screens ask for the space bar.
void waitForKey();
