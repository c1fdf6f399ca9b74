// The browser's keyboard as the PC's: a KeyboardEvent's key value, with its
// Shift, Ctrl and Alt state, becomes the platform's key event. The browser
// has already applied the player's layout, Shift and Caps Lock to the key
// value, so letters and symbols come as typed, and Shift is always known.
#pragma once

#include <optional>
#include <string>

#include "platform/frontend.h"

namespace web {

struct BrowserKey {
    // KeyboardEvent.key: one character as typed ("a", "A", "é"), or the name
    // of a key without one ("ArrowUp", "F1", "Escape", "Shift", "Dead").
    std::u32string key;
    // KeyboardEvent.code, the key's place on the keyboard ("KeyA", "Digit1"):
    // Alt and Ctrl take the letter from there, as the PC's scan code does.
    std::string code;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool altGraph = false;  // the layout's third level, typed as text
    bool repeat = false;
};

// What the press means to the PC; nothing for a key the PC would not see.
std::optional<platform::InputEvent> mapBrowserKey(const BrowserKey& key);

}  // namespace web
