// KeyboardEvent key values to PC keys: named keys from a table, control
// characters, Ctrl and Alt with letters, and typed characters through code
// page 437.
#include "platform/web/keymap.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/cp437.h"

namespace web {

using platform::InputEvent;
using platform::Shift;
using platform::SpecialKey;

namespace {

struct NamedSpecial {
    std::u32string_view name;
    SpecialKey special;
};

// With Num Lock off the keypad's keys come under these names too.
constexpr NamedSpecial specialKeys[] = {
    {U"ArrowUp", SpecialKey::up},     {U"ArrowDown", SpecialKey::down},
    {U"ArrowLeft", SpecialKey::left}, {U"ArrowRight", SpecialKey::right},
    {U"Home", SpecialKey::home},      {U"End", SpecialKey::end},
    {U"PageUp", SpecialKey::pageUp},  {U"PageDown", SpecialKey::pageDown},
    {U"Insert", SpecialKey::insert},  {U"Delete", SpecialKey::del},
    {U"F1", SpecialKey::f1},          {U"F2", SpecialKey::f2},
    {U"F3", SpecialKey::f3},          {U"F4", SpecialKey::f4},
    {U"F5", SpecialKey::f5},          {U"F6", SpecialKey::f6},
    {U"F7", SpecialKey::f7},          {U"F8", SpecialKey::f8},
    {U"F9", SpecialKey::f9},          {U"F10", SpecialKey::f10},
    {U"F11", SpecialKey::f11},        {U"F12", SpecialKey::f12},
};

struct NamedControl {
    std::u32string_view name;
    platform::ControlKey control;
};

constexpr NamedControl controlKeys[] = {
    {U"Escape", platform::ControlKey::escape},
    {U"Enter", platform::ControlKey::enter},
    {U"Backspace", platform::ControlKey::backspace},
    {U"Tab", platform::ControlKey::tab},
};

// Keys that type nothing but are presses all the same.
constexpr std::u32string_view modifierKeys[] = {
    U"Shift", U"Control", U"Alt", U"AltGraph", U"Meta", U"OS", U"CapsLock", U"NumLock", U"ScrollLock",
};

// The letter or digit of a KeyA..KeyZ or Digit0..Digit9 code, or 0.
char letterOrDigitOf(const std::string& code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<char>(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') return code[5];
    return 0;
}

// The letter of the key value itself, for layouts whose letters sit elsewhere.
char asciiLetterOf(const std::u32string& key) {
    if (key.size() != 1) return 0;
    const char32_t c = key[0];
    if (c >= U'a' && c <= U'z') return static_cast<char>(c);
    if (c >= U'A' && c <= U'Z') return static_cast<char>(c - U'A' + U'a');
    return 0;
}

}  // namespace

std::optional<InputEvent> mapBrowserKey(const BrowserKey& key) {
    const bool isModifier =
        std::find(std::begin(modifierKeys), std::end(modifierKeys), key.key) != std::end(modifierKeys);
    if (isModifier) {
        // A held modifier repeats; it is one press.
        if (key.repeat) return std::nullopt;
        return platform::pressOnly();
    }
    const platform::Modifiers held{key.shift, key.ctrl, key.alt};
    for (const NamedSpecial& entry : specialKeys)
        if (entry.name == key.key) return InputEvent::specialKey(entry.special, platform::keyHeld(held));
    for (const NamedControl& entry : controlKeys)
        if (entry.name == key.key) return platform::controlKey(entry.control, held);

    if (!key.altGraph) {
        // Alt takes the letter or digit from the key's place, as the PC's
        // scan code does; Ctrl the letter the layout puts on the key.
        char letter = key.alt ? 0 : asciiLetterOf(key.key);
        if (letter == 0) letter = letterOrDigitOf(key.code);
        if (const auto event = platform::withCtrlOrAlt(static_cast<unsigned char>(letter), held)) return event;
    }
    const bool typedCharacter = key.key.size() == 1 && key.key[0] >= 32 && key.key[0] != 127;
    if (!typedCharacter) return platform::pressOnly();  // a dead key, a media key, an unknown one
    const std::optional<std::uint8_t> c = platform::unicodeToCp437(key.key[0]);
    if (!c) return platform::pressOnly();  // a character the PC has no code for: the press still counts
    return InputEvent::key(*c, key.shift ? Shift::on : Shift::off);
}

}  // namespace web
