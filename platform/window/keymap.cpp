// SDL keys to PC keys: a table of the keys without a character, the few
// control characters, Ctrl and Alt with letters, and typed text.
#include "platform/window/keymap.h"

#include <algorithm>
#include <iterator>

#include "platform/cp437.h"

namespace window {

using platform::InputEvent;
using platform::Shift;
using platform::SpecialKey;

namespace {

// One row of specialKeys or keypadKeys. The find template works on any row type with a member
// called key, so that name has to stay.
struct SpecialEntry {
    SDL_Keycode key;
    SpecialKey special;
};

// clang-format off
constexpr SpecialEntry specialKeys[] = {
    {SDLK_UP, SpecialKey::up},         {SDLK_DOWN, SpecialKey::down},    {SDLK_LEFT, SpecialKey::left},
    {SDLK_RIGHT, SpecialKey::right},   {SDLK_HOME, SpecialKey::home},    {SDLK_END, SpecialKey::end},
    {SDLK_PAGEUP, SpecialKey::pageUp}, {SDLK_PAGEDOWN, SpecialKey::pageDown}, {SDLK_INSERT, SpecialKey::insert},
    {SDLK_DELETE, SpecialKey::del},    {SDLK_F1, SpecialKey::f1},        {SDLK_F2, SpecialKey::f2},
    {SDLK_F3, SpecialKey::f3},         {SDLK_F4, SpecialKey::f4},        {SDLK_F5, SpecialKey::f5},
    {SDLK_F6, SpecialKey::f6},         {SDLK_F7, SpecialKey::f7},        {SDLK_F8, SpecialKey::f8},
    {SDLK_F9, SpecialKey::f9},         {SDLK_F10, SpecialKey::f10},      {SDLK_F11, SpecialKey::f11},
    {SDLK_F12, SpecialKey::f12},
};
// clang-format on

// The keypad's cursor and editing keys, as it gives them with Num Lock off.
// clang-format off
constexpr SpecialEntry keypadKeys[] = {
    {SDLK_KP_8, SpecialKey::up},     {SDLK_KP_2, SpecialKey::down},     {SDLK_KP_4, SpecialKey::left},
    {SDLK_KP_6, SpecialKey::right},  {SDLK_KP_7, SpecialKey::home},     {SDLK_KP_1, SpecialKey::end},
    {SDLK_KP_9, SpecialKey::pageUp}, {SDLK_KP_3, SpecialKey::pageDown}, {SDLK_KP_0, SpecialKey::insert},
    {SDLK_KP_PERIOD, SpecialKey::del},
};
// clang-format on

struct ControlEntry {
    SDL_Keycode key;
    platform::ControlKey control;
};

// Both Enter keys give the same control key. mapKey looks here only after its test for Alt+Enter,
// so that press never arrives as a plain Enter.
constexpr ControlEntry controlKeys[] = {
    {SDLK_ESCAPE, platform::ControlKey::escape},  {SDLK_RETURN, platform::ControlKey::enter},
    {SDLK_KP_ENTER, platform::ControlKey::enter}, {SDLK_BACKSPACE, platform::ControlKey::backspace},
    {SDLK_TAB, platform::ControlKey::tab},
};

// Keys that type nothing but are presses all the same.
// clang-format off
constexpr SDL_Keycode modifierKeys[] = {
    SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL, SDLK_LALT, SDLK_RALT, SDLK_LGUI, SDLK_RGUI,
    SDLK_MODE,   SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR, SDLK_SCROLLLOCK,
};
// clang-format on

template <typename Entry, std::size_t N>
const Entry* find(const Entry (&table)[N], SDL_Keycode key) {
    // A plain search in table order. The pointer returned points into the constant table itself,
    // so it stays valid; a key without a row gives null, which the callers test.
    for (const Entry& entry : table)
        if (entry.key == key) return &entry;
    return nullptr;
}

KeyAction deliver(const InputEvent& event) { return KeyAction{KeyAction::Kind::event, event}; }

KeyAction pressOnly() { return deliver(platform::pressOnly()); }

// The event in this action is only a default. keyDown does not read it for this kind and waits for
// the text instead.
KeyAction typed() { return KeyAction{KeyAction::Kind::text, {}}; }

// SDL's keycode for a letter key is the small letter whatever Shift and Caps Lock say, so a to z
// is the whole range.
bool isLetter(SDL_Keycode key) { return key >= SDLK_a && key <= SDLK_z; }

// Keycodes with the scancode bit are keys without a character of their own.
bool hasCharacter(SDL_Keycode key) { return (key & SDLK_SCANCODE_MASK) == 0 && key >= 32 && key != SDLK_DELETE; }

// These keypad keys carry SDL's scancode bit, so hasCharacter turns them down although they do
// type something. That is why they need a test of their own.
bool isKeypadText(SDL_Keycode key) {
    return key == SDLK_KP_DIVIDE || key == SDLK_KP_MULTIPLY || key == SDLK_KP_MINUS || key == SDLK_KP_PLUS;
}

}  // namespace

// The order of the tests is the rule here: the first that matches decides. Modifier keys and the
// keys found in the tables come before AltGr, AltGr before Ctrl or Alt combinations, and plain
// letters and symbols come last.
KeyAction mapKey(SDL_Keycode key, Uint16 modifiers) {
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool capsLock = (modifiers & KMOD_CAPS) != 0;
    const bool numLock = (modifiers & KMOD_NUM) != 0;
    // AltGr (Mode, or Ctrl with Alt on some systems) types the layout's third
    // character of a key: it comes as text.
    const bool altGr = (modifiers & KMOD_MODE) != 0 || (ctrl && alt);
    const platform::Modifiers held{shift, ctrl, alt};

    if (std::find(std::begin(modifierKeys), std::end(modifierKeys), key) != std::end(modifierKeys)) return pressOnly();
    // With Ctrl held as well this does not match, and the press goes on to controlKeys as Enter.
    if (alt && !ctrl && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) return KeyAction{KeyAction::Kind::fullScreen, {}};
    if (const SpecialEntry* entry = find(specialKeys, key))
        return deliver(InputEvent::specialKey(entry->special, platform::keyHeld(held)));
    if (const SpecialEntry* entry = find(keypadKeys, key)) {
        // With Num Lock on these keys type digits or the decimal sign, which come as text; with it
        // off they are the cursor and editing keys of the table.
        if (numLock) return typed();
        return deliver(InputEvent::specialKey(entry->special));
    }
    // The middle key has no cursor meaning, so with Num Lock off it counts only as a press.
    if (key == SDLK_KP_5) return numLock ? typed() : pressOnly();
    if (isKeypadText(key)) return typed();
    if (const ControlEntry* entry = find(controlKeys, key)) return deliver(platform::controlKey(entry->control, held));
    // Has to stand before the Ctrl and Alt test below: where AltGr is reported as Ctrl with Alt,
    // its third character would otherwise be taken for a combination.
    if (altGr) return hasCharacter(key) ? typed() : pressOnly();
    if (const auto event = platform::withCtrlOrAlt(hasCharacter(key) ? static_cast<char32_t>(key) : 0, held))
        return deliver(*event);
    if (isLetter(key)) {
        // Shift and Caps Lock cancel each other. Q with Shift alone is 113 - 97 + 65 = 81, a
        // capital; with both it is the small q, still marked as typed with Shift.
        const bool capital = shift != capsLock;
        const auto letter = static_cast<std::uint8_t>(capital ? key - SDLK_a + 'A' : key);
        return deliver(InputEvent::key(letter, shift ? Shift::on : Shift::off));
    }
    if (hasCharacter(key)) return typed();
    return pressOnly();
}

std::vector<InputEvent> mapText(std::string_view utf8, Shift shift) {
    std::vector<InputEvent> events;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const platform::Utf8Character typed = platform::decodeUtf8(utf8.substr(i));
        // Nothing after an unfinished character can be decoded, and a length of 0 would keep the
        // loop in place for good.
        if (typed.length == 0) break;  // cut short
        i += typed.length;
        // i has already moved past the character, so skipping it is enough. Control codes are left
        // out because Enter, Tab and the like are delivered from their key press.
        if (!typed.valid || typed.character < 32 || typed.character == 127) continue;
        if (const std::optional<std::uint8_t> c = platform::unicodeToCp437(typed.character))
            events.push_back(InputEvent::key(*c, shift));
    }
    return events;
}

bool KeyTranslator::keyDown(const SDL_KeyboardEvent& key, std::vector<InputEvent>& out) {
    const KeyAction action = mapKey(key.keysym.sym, key.keysym.mod);
    // An earlier press still waiting for its text goes out first, as a press only, so that events
    // keep the order of the keys.
    flush(out);
    switch (action.kind) {
        case KeyAction::Kind::event:
            // A held modifier repeats on some systems; it is one press.
            if (action.event.kind == InputEvent::Kind::modifier && key.repeat != 0) break;
            out.push_back(action.event);
            // SDL also sends text for many keys delivered here, such as letters. Without this mark
            // an A would arrive twice, once from the key and once from its text.
            dropText_ = true;
            break;
        case KeyAction::Kind::text:
            awaitingText_ = true;
            // A text event carries no modifiers, so the Shift state is kept from the press until
            // the text comes.
            awaitedShift_ = (key.keysym.mod & KMOD_SHIFT) != 0 ? Shift::on : Shift::off;
            dropText_ = false;
            break;
        // Holding Alt+Enter switches only once, since repeats return false; text that follows is
        // dropped either way.
        case KeyAction::Kind::fullScreen: dropText_ = true; return key.repeat == 0;
    }
    return false;
}

void KeyTranslator::text(const SDL_TextInputEvent& text, std::vector<InputEvent>& out) {
    // The mark covers one text event only and is used up here.
    if (dropText_) {
        dropText_ = false;
        return;
    }
    // Text with no press waiting for it has no known Shift state.
    const std::vector<InputEvent> typed = mapText(text.text, awaitingText_ ? awaitedShift_ : Shift::unknown);
    out.insert(out.end(), typed.begin(), typed.end());
    // A character the PC has no code for: the press still counts.
    if (typed.empty() && awaitingText_) out.push_back(pressOnly().event);
    awaitingText_ = false;
}

void KeyTranslator::flush(std::vector<InputEvent>& out) {
    // Turns a waiting press into a press without a character, so it is neither lost nor matched
    // with a later key's text.
    if (awaitingText_) out.push_back(pressOnly().event);
    awaitingText_ = false;
}

void KeyTranslator::endBatch(std::vector<InputEvent>& out) {
    flush(out);
    // An arrow key sets the mark but sends no text. If the mark outlived the batch, it would
    // swallow the next text that comes without a press of its own. This counts on a press and its
    // text being in the same batch.
    dropText_ = false;
}

}  // namespace window
