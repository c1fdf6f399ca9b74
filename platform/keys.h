// Keys as the PC keyboard gives them: a character, or character 0 and the
// scan code for the cursor, editing and function keys and Alt+letter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct InputEvent;  // platform/frontend.h

// clang-format off
enum class SpecialKey : std::uint8_t {
    up, down, left, right, home, end, pageUp, pageDown, insert, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    backTab,  // Shift with Tab
};
// clang-format on

// The modifier key held with a special key, as far as the PC tells: with
// several held, Alt wins over Ctrl, and Ctrl over Shift.
enum class KeyHeld : std::uint8_t { none, shift, ctrl, alt };

// The modifier keys held with a press.
struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The one modifier the PC reports for the modifier keys held.
KeyHeld keyHeld(bool shift, bool ctrl, bool alt);
inline KeyHeld keyHeld(Modifiers held) { return keyHeld(held.shift, held.ctrl, held.alt); }

// Whether Shift was held with a letter; unknown where the front-end cannot tell.
enum class Shift : std::uint8_t { unknown, off, on };

// The PC scan code of a special key (Up 72, Right 77, F1 59, F12 134,
// Shift-Tab 15); with a modifier held the function keys have codes of their
// own (Shift+F1 84, Ctrl+F1 94, Alt+F1 104, Shift+F11 135), the other keys
// keep theirs.
int scanCode(SpecialKey key, KeyHeld held = KeyHeld::none);
// The scan code of Alt with a letter or digit, 0 when there is none.
int altScanCode(char key);
// The two-character key text: character 0, then the scan code.
std::string extendedKey(int scanCode);

// A letter under forced capitals: capital when typed without Shift, small with
// it; where Shift is unknown the letter's case is swapped, which is what Caps
// Lock does to a keyboard whose own Caps Lock is off.
std::uint8_t forcedCapital(std::uint8_t character, Shift shift);

// The keys that type a control character of their own.
enum class ControlKey : std::uint8_t { escape, enter, backspace, tab };

// The PC keyboard's rules for presses, the same for every front-end's key
// mapper, which only names the key and the modifiers held:
//
// A key that types nothing (Shift, Ctrl or Alt alone, a lock key, a key the
// PC has not, a character it has no code for) is a press all the same: it
// ends waitSeconds and types nothing.
InputEvent pressOnly();
// Escape types 27 and Backspace 8; Enter 13, or with Ctrl (and no Alt) the
// line feed 10; Tab 9, or with Shift alone Shift-Tab (SpecialKey::backTab).
InputEvent controlKey(ControlKey key, Modifiers held);
// A key with a character, pressed with Alt or Ctrl: Alt, which wins over
// Ctrl, with a letter or digit is Alt with it (the letter small), with any
// other key a press only; Ctrl with a letter types its control character
// 1 to 26 (Ctrl+C is 3), with any other key it is a press only. `key` is the
// character on the key (0 for a key without one). Nothing when neither Ctrl
// nor Alt is held: the key types its character.
std::optional<InputEvent> withCtrlOrAlt(char32_t key, Modifiers held);

}  // namespace platform
