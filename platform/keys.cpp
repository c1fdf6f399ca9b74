// PC scan codes of the keys without a character.
#include "platform/keys.h"

#include <cctype>
#include <cstring>

#include "platform/frontend.h"

namespace platform {

namespace {

// Translates keys into the codes and input events a PC program expects. Tables give the scan codes
// of special keys, of function keys with a modifier held and of letters with Alt; the functions
// below look codes up there or build events from a key and its modifiers. They keep no state, so
// they can be called in any order.
struct ScanCode {
    SpecialKey key;
    int code;
};

// clang-format off
constexpr ScanCode scanCodes[] = {
    {SpecialKey::up, 72},     {SpecialKey::down, 80},     {SpecialKey::left, 75},
    {SpecialKey::right, 77},  {SpecialKey::home, 71},     {SpecialKey::end, 79},
    {SpecialKey::pageUp, 73}, {SpecialKey::pageDown, 81}, {SpecialKey::insert, 82},
    {SpecialKey::del, 83},    {SpecialKey::f1, 59},       {SpecialKey::f2, 60},
    {SpecialKey::f3, 61},     {SpecialKey::f4, 62},       {SpecialKey::f5, 63},
    {SpecialKey::f6, 64},     {SpecialKey::f7, 65},       {SpecialKey::f8, 66},
    {SpecialKey::f9, 67},     {SpecialKey::f10, 68},      {SpecialKey::f11, 133},
    {SpecialKey::f12, 134},   {SpecialKey::backTab, 15},
};
// clang-format on

// The function keys with Shift, Ctrl or Alt: F1 to F10 in a run of ten from
// the first code, F11 and F12 in a run of two.
struct HeldRun {
    KeyHeld held;
    int f1;
    int f11;
};

constexpr HeldRun heldRuns[] = {
    {KeyHeld::shift, 84, 135},
    {KeyHeld::ctrl, 94, 137},
    {KeyHeld::alt, 104, 139},
};

// Alt+letter: the scan code of the letter's key, row by row of the keyboard.
constexpr const char* letterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr int letterRowStart[] = {16, 30, 44};

}  // namespace

// One modifier wins when several are held: Alt before Ctrl before Shift.
KeyHeld keyHeld(bool shift, bool ctrl, bool alt) {
    if (alt) return KeyHeld::alt;
    if (ctrl) return KeyHeld::ctrl;
    return shift ? KeyHeld::shift : KeyHeld::none;
}

int scanCode(SpecialKey key, KeyHeld held) {
    // Relies on F1 to F12 being consecutive in SpecialKey; other keys fall outside 0 to 11.
    const int index = static_cast<int>(key) - static_cast<int>(SpecialKey::f1);
    for (const HeldRun& run : heldRuns) {
        if (run.held != held) continue;
        // Shift+F5 has index 4 and gives 84 + 4 = 88; Ctrl+F12 has index 11 and gives 137 + 11 -
        // 10 = 138.
        if (index >= 0 && index < 10) return run.f1 + index;
        if (index >= 10 && index < 12) return run.f11 + index - 10;
    }
    // Keys other than function keys get their plain code here, whatever is held.
    for (const ScanCode& entry : scanCodes)
        if (entry.key == key) return entry.code;
    return 0;
}

int altScanCode(char key) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    for (int r = 0; r < 3; ++r) {
        const char* at = std::strchr(letterRows[r], upper);
        // The zero test is needed because strchr finds the string's end when asked for 0. S is
        // second in its row, so it gives 30 + 1 = 31.
        if (upper != 0 && at != nullptr) return letterRowStart[r] + static_cast<int>(at - letterRows[r]);
    }
    // The digits follow the keyboard's order, so 0 comes after 9: 1 gives 120, 9 gives 128 and 0
    // gives 129.
    if (key >= '1' && key <= '9') return 120 + (key - '1');
    if (key == '0') return 129;
    return 0;
}

// Built from a list of two characters, since a C string would end at the leading zero byte.
std::string extendedKey(int code) { return std::string{'\0', static_cast<char>(code)}; }

std::uint8_t forcedCapital(std::uint8_t c, Shift shift) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (!lower && !upper) return c;
    bool wantUpper;
    switch (shift) {
        case Shift::off: wantUpper = true; break;
        case Shift::on: wantUpper = false; break;
        // Any other shift state swaps the case.
        default: wantUpper = lower; break;
    }
    if (wantUpper && lower) return static_cast<std::uint8_t>(c - 32);
    if (!wantUpper && upper) return static_cast<std::uint8_t>(c + 32);
    return c;
}

InputEvent pressOnly() {
    InputEvent e;
    e.kind = InputEvent::Kind::modifier;
    return e;
}

InputEvent controlKey(ControlKey key, Modifiers held) {
    switch (key) {
        case ControlKey::escape: return InputEvent::key(27);
        // Ctrl+Enter gives a line feed, but not while Alt is held too.
        case ControlKey::enter: return InputEvent::key(held.ctrl && !held.alt ? 10 : 13);
        case ControlKey::backspace: return InputEvent::key(8);
        case ControlKey::tab:
            if (held.shift && !held.ctrl && !held.alt) return InputEvent::specialKey(SpecialKey::backTab);
            return InputEvent::key(9);
    }
    return pressOnly();
}

std::optional<InputEvent> withCtrlOrAlt(char32_t key, Modifiers held) {
    const bool letter = (key >= U'a' && key <= U'z') || (key >= U'A' && key <= U'Z');
    const bool digit = key >= U'0' && key <= U'9';
    const auto small = static_cast<std::uint8_t>(key >= U'A' && key <= U'Z' ? key - U'A' + U'a' : key);
    // Tested before Ctrl, so Ctrl+Alt+X counts as Alt+X.
    if (held.alt) {
        if (!letter && !digit) return pressOnly();
        InputEvent e;
        e.kind = InputEvent::Kind::alt;
        e.character = small;
        return e;
    }
    if (held.ctrl) {
        if (!letter) return pressOnly();
        // Letters map to 1 to 26: Ctrl+C gives 99 - 97 + 1 = 3.
        return InputEvent::key(static_cast<std::uint8_t>(small - 'a' + 1));
    }
    // Empty means neither modifier is held, unlike a press that yields no character.
    return std::nullopt;
}

}  // namespace platform
