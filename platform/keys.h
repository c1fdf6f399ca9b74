// Keys as the PC keyboard gives them: a character, or character 0 and the
// scan code for the cursor, editing and function keys and Alt+letter.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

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

// The one modifier the PC reports for the modifier keys held.
KeyHeld keyHeld(bool shift, bool ctrl, bool alt);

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

}  // namespace platform
