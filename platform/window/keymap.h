// The window's keyboard as the PC's: SDL key presses and typed text become
// the platform's key events. Letters a to z are taken from the key and its
// Shift and Caps Lock state; every other character comes as the text SDL
// reports typed, so that symbols follow the player's keyboard layout.
#pragma once

#include <SDL.h>

#include <string_view>
#include <vector>

#include "platform/frontend.h"

namespace window {

struct KeyAction {
    enum class Kind : std::uint8_t {
        event,       // deliver `event`
        text,        // the character follows as typed text
        fullScreen,  // Alt+Enter: the window's own key
    };
    Kind kind = Kind::event;
    platform::InputEvent event;
};

// What a press of `key` with the `modifiers` (SDL's KMOD_ bits) means.
KeyAction mapKey(SDL_Keycode key, Uint16 modifiers);

// The code page 437 characters of typed UTF-8 text, each with `shift`;
// characters the PC cannot type are left out.
std::vector<platform::InputEvent> mapText(std::string_view utf8, platform::Shift shift);

// Puts a key press and the text it types together into one key event. The
// events of one batch from SDL go in in order, then endBatch.
class KeyTranslator {
public:
    // Returns true when the press asks for full screen to be switched.
    bool keyDown(const SDL_KeyboardEvent& key, std::vector<platform::InputEvent>& out);
    void text(const SDL_TextInputEvent& text, std::vector<platform::InputEvent>& out);
    // A press whose text never came (a dead key, say) still ends waitSeconds.
    void endBatch(std::vector<platform::InputEvent>& out);

private:
    void flush(std::vector<platform::InputEvent>& out);

    bool awaitingText_ = false;
    platform::Shift awaitedShift_ = platform::Shift::unknown;
    bool dropText_ = false;  // the press was delivered already: its text is not typed again
};

}  // namespace window
