// The key wait of the game's screens.
#include "screens/keywait.h"

#include "platform/console.h"

void waitForKey() {
    while (pollKey().empty()) {
    }
}
