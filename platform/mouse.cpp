// The operations of mouse.h on the running program's driver model.
#include "platform/mouse.h"

#include "platform/runtime.h"

using namespace platform;

// Forwards the game's mouse calls to the runtime's one driver model, which holds the state.
MouseReset resetMouse() {
    Runtime& rt = runtime();
    return rt.mouse.reset(rt.frontEnd->mouseAvailable());
}

void showMouseCursor() { runtime().mouse.show(); }

void hideMouseCursor() { runtime().mouse.hide(); }

void placeMouseCursor(int x, int y) { runtime().mouse.place(x, y); }

ButtonPress buttonPressInfo(int button) {
    // Pumped first, since the query then clears the button's count.
    pump();
    ButtonPress info = runtime().mouse.pressInfo(button);
    if (info.count == 0) notePoll();
    return info;
}
