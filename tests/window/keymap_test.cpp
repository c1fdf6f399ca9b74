// SDL key presses and typed text as PC keys, and forced capitals through the
// platform: letters carry the physical Shift key, Caps Lock shows only in
// the character as typed.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/window/keymap.h"

using platform::InputEvent;
using platform::Shift;
using platform::SpecialKey;
using Kind = InputEvent::Kind;
using window::KeyAction;

namespace {

std::string describe(const InputEvent& e) {
    switch (e.kind) {
        case Kind::character:
            return "char " + std::to_string(e.character) +
                   (e.shift == Shift::on    ? " shift"
                    : e.shift == Shift::off ? " noshift"
                                            : "");
        case Kind::special: return "code " + std::to_string(platform::scanCode(e.special, e.held));
        case Kind::alt: return std::string("alt ") + static_cast<char>(e.character);
        case Kind::modifier: return "press";
        default: return "mouse";
    }
}

std::string describe(const std::vector<InputEvent>& events) {
    std::string out;
    for (const InputEvent& e : events) out += (out.empty() ? "" : ", ") + describe(e);
    return out;
}

std::string describe(const KeyAction& action) {
    switch (action.kind) {
        case KeyAction::Kind::event: return describe(action.event);
        case KeyAction::Kind::text: return "text";
        case KeyAction::Kind::fullScreen: return "full screen";
    }
    return "?";
}

std::string special(SpecialKey k) { return "code " + std::to_string(platform::scanCode(k)); }

SDL_KeyboardEvent keyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_KeyboardEvent e{};
    e.type = SDL_KEYDOWN;
    e.state = SDL_PRESSED;
    e.repeat = repeat ? 1 : 0;
    e.keysym.sym = sym;
    e.keysym.mod = mod;
    return e;
}

SDL_TextInputEvent textInput(const char* utf8) {
    SDL_TextInputEvent e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text, utf8, sizeof e.text - 1);
    return e;
}

}  // namespace

TEST(KeyMap, KeysWithoutACharacterAndControlKeys) {
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        std::string expected;
    };
    const Case cases[] = {
        {SDLK_UP, KMOD_NONE, special(SpecialKey::up)},
        {SDLK_RIGHT, KMOD_LSHIFT, special(SpecialKey::right)},
        {SDLK_PAGEDOWN, KMOD_NONE, special(SpecialKey::pageDown)},
        {SDLK_DELETE, KMOD_NONE, special(SpecialKey::del)},
        {SDLK_INSERT, KMOD_NONE, special(SpecialKey::insert)},
        {SDLK_F1, KMOD_NONE, special(SpecialKey::f1)},
        {SDLK_F10, KMOD_NONE, special(SpecialKey::f10)},
        {SDLK_F12, KMOD_NONE, special(SpecialKey::f12)},
        {SDLK_ESCAPE, KMOD_NONE, "char 27"},
        {SDLK_RETURN, KMOD_NONE, "char 13"},
        {SDLK_KP_ENTER, KMOD_NUM, "char 13"},
        {SDLK_RETURN, KMOD_LCTRL, "char 10"},
        {SDLK_BACKSPACE, KMOD_NONE, "char 8"},
        {SDLK_TAB, KMOD_NONE, "char 9"},
        // The keypad's cursor keys with Num Lock off; its digits come as text with it on.
        {SDLK_KP_8, KMOD_NONE, special(SpecialKey::up)},
        {SDLK_KP_1, KMOD_NONE, special(SpecialKey::end)},
        {SDLK_KP_PERIOD, KMOD_NONE, special(SpecialKey::del)},
        {SDLK_KP_8, KMOD_NUM, "text"},
        {SDLK_KP_5, KMOD_NONE, "press"},
        {SDLK_KP_PLUS, KMOD_NONE, "text"},
        // Shift, Ctrl, Alt and the lock keys alone are presses that type nothing.
        {SDLK_LSHIFT, KMOD_LSHIFT, "press"},
        {SDLK_RSHIFT, KMOD_NONE, "press"},
        {SDLK_LCTRL, KMOD_LCTRL, "press"},
        {SDLK_RALT, KMOD_RALT, "press"},
        {SDLK_CAPSLOCK, KMOD_CAPS, "press"},
        {SDLK_NUMLOCKCLEAR, KMOD_NONE, "press"},
        // A key the PC has not: still a press.
        {SDLK_AUDIOPLAY, KMOD_NONE, "press"},
        {SDLK_PRINTSCREEN, KMOD_NONE, "press"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(window::mapKey(c.key, c.mod)), c.expected) << SDL_GetKeyName(c.key);
}

// Shift-Tab and the function keys with a modifier held give the PC's codes,
// the same in every front-end.
TEST(KeyMap, ShiftedKeys) {
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {SDLK_TAB, KMOD_LSHIFT, "code 15"},  {SDLK_TAB, KMOD_RSHIFT, "code 15"},
        {SDLK_F1, KMOD_LSHIFT, "code 84"},   {SDLK_F10, KMOD_RSHIFT, "code 93"},
        {SDLK_F1, KMOD_LCTRL, "code 94"},    {SDLK_F10, KMOD_RCTRL, "code 103"},
        {SDLK_F1, KMOD_LALT, "code 104"},    {SDLK_F10, KMOD_LALT, "code 113"},
        {SDLK_F11, KMOD_LSHIFT, "code 135"}, {SDLK_F12, KMOD_LSHIFT, "code 136"},
        {SDLK_F11, KMOD_LCTRL, "code 137"},  {SDLK_F12, KMOD_LCTRL, "code 138"},
        {SDLK_F11, KMOD_LALT, "code 139"},   {SDLK_F12, KMOD_RALT, "code 140"},
        {SDLK_F2, KMOD_LSHIFT | KMOD_LCTRL, "code 95"},
        {SDLK_F2, KMOD_CAPS | KMOD_NUM, "code 60"},  // the locks are no modifiers
        {SDLK_UP, KMOD_LCTRL, "code 72"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(describe(window::mapKey(c.key, c.mod)), c.expected) << SDL_GetKeyName(c.key);
}

TEST(KeyMap, LettersFollowShiftAndCapsLock) {
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {SDLK_c, KMOD_NONE, "char 99 noshift"},               // c
        {SDLK_c, KMOD_LSHIFT, "char 67 shift"},               // C
        {SDLK_c, KMOD_RSHIFT, "char 67 shift"},               // C
        {SDLK_c, KMOD_CAPS, "char 67 noshift"},               // C: Caps Lock
        {SDLK_c, KMOD_CAPS | KMOD_LSHIFT, "char 99 shift"},   // c: Caps Lock undone by Shift
        {SDLK_z, KMOD_NUM, "char 122 noshift"},               // Num Lock changes nothing
        {SDLK_a, KMOD_LCTRL, "char 1"},                       // Ctrl+A
        {SDLK_z, KMOD_RCTRL | KMOD_LSHIFT, "char 26"},        // Ctrl+Z
        {SDLK_x, KMOD_LALT, "alt x"},
        {SDLK_q, KMOD_RALT | KMOD_CAPS, "alt q"},
        {SDLK_7, KMOD_LALT, "alt 7"},
        {SDLK_MINUS, KMOD_LALT, "press"},                     // Alt with a key that has no Alt code
        {SDLK_q, KMOD_MODE, "text"},                          // AltGr types the layout's character
        {SDLK_q, KMOD_LALT | KMOD_LCTRL, "text"},
        {SDLK_1, KMOD_NONE, "text"},                          // digits and signs follow the layout
        {SDLK_1, KMOD_LSHIFT, "text"},
        {SDLK_SPACE, KMOD_NONE, "text"},
        {SDLK_SLASH, KMOD_NONE, "text"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(describe(window::mapKey(c.key, c.mod)), c.expected) << SDL_GetKeyName(c.key);
}

TEST(KeyMap, AltEnterSwitchesFullScreen) {
    EXPECT_EQ(window::mapKey(SDLK_RETURN, KMOD_LALT).kind, KeyAction::Kind::fullScreen);
    EXPECT_EQ(window::mapKey(SDLK_KP_ENTER, KMOD_RALT).kind, KeyAction::Kind::fullScreen);
}

TEST(KeyMap, TypedTextBecomesCodePage437) {
    struct Case {
        const char* utf8;
        std::vector<int> codes;
    };
    // clang-format off
    const Case cases[] = {
        {"a", {'a'}},         {"!", {'!'}},         {" ", {32}},
        {"\xC3\xA9", {0x82}},  // é
        {"\xC3\x84", {0x8E}},  // Ä
        {"\xC2\xA3", {0x9C}},  // £
        {"ab", {'a', 'b'}},
        {"\xE2\x82\xAC", {}},  // € has no code page 437 code
        {"\xC3", {}},          // cut short
        {"\x7F", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<int> got;
        for (const InputEvent& e : window::mapText(c.utf8, Shift::off)) got.push_back(e.character);
        EXPECT_EQ(got, c.codes) << c.utf8;
    }
}

// One batch of SDL events at a time, as the window takes them in.
struct Typing {
    window::KeyTranslator keys;
    std::vector<InputEvent> events;
    bool fullScreen = false;

    Typing& down(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
        fullScreen = keys.keyDown(keyDown(sym, mod, repeat), events) || fullScreen;
        return *this;
    }
    Typing& text(const char* utf8) {
        keys.text(textInput(utf8), events);
        return *this;
    }
    std::string batch() {
        keys.endBatch(events);
        std::string out = describe(events);
        events.clear();
        return out;
    }
};

TEST(KeyTranslator, ALetterIsOneKeyThoughSdlAlsoReportsItsText) {
    Typing t;
    EXPECT_EQ(t.down(SDLK_a, KMOD_LSHIFT).text("A").batch(), "char 65 shift");
    EXPECT_EQ(t.down(SDLK_a, KMOD_CAPS).text("A").batch(), "char 65 noshift");
    EXPECT_EQ(t.down(SDLK_x, KMOD_LALT).text("x").batch(), "alt x");
    EXPECT_EQ(t.down(SDLK_a).text("a").down(SDLK_b).text("b").batch(), "char 97 noshift, char 98 noshift");
}

TEST(KeyTranslator, OtherCharactersComeAsTypedWithTheShiftOfTheirKey) {
    Typing t;
    EXPECT_EQ(t.down(SDLK_1, KMOD_LSHIFT).text("!").batch(), "char 33 shift");
    EXPECT_EQ(t.down(SDLK_SPACE).text(" ").batch(), "char 32 noshift");
    EXPECT_EQ(t.down(SDLK_KP_8, KMOD_NUM).text("8").batch(), "char 56 noshift");
    // Text that no key press announced (an input method) is typed all the same.
    EXPECT_EQ(t.text("\xC3\xA9").batch(), "char 130");
}

TEST(KeyTranslator, EveryPressCountsEvenWithoutACharacter) {
    Typing t;
    // A dead key: the press, then no text.
    EXPECT_EQ(t.down(SDLK_QUOTE).batch(), "press");
    EXPECT_EQ(t.down(SDLK_QUOTE).down(SDLK_e).text("e").batch(), "press, char 101 noshift");
    // A character the PC cannot show.
    EXPECT_EQ(t.down(SDLK_e, KMOD_MODE).text("\xE2\x82\xAC").batch(), "press");
    EXPECT_EQ(t.down(SDLK_q, KMOD_MODE).text("@").batch(), "char 64 noshift");
    EXPECT_EQ(t.down(SDLK_4).text("\xE2\x82\xAC").batch(), "press");
    // Shift alone is a press; held, it repeats, which is no new press.
    EXPECT_EQ(t.down(SDLK_LSHIFT, KMOD_LSHIFT).down(SDLK_LSHIFT, KMOD_LSHIFT, true).batch(), "press");
    // Other keys repeat as the PC's typematic does.
    EXPECT_EQ(t.down(SDLK_DOWN).down(SDLK_DOWN, KMOD_NONE, true).batch(),
              special(SpecialKey::down) + ", " + special(SpecialKey::down));
}

TEST(KeyTranslator, AltEnterIsTheWindowsOwn) {
    Typing t;
    EXPECT_EQ(t.down(SDLK_RETURN, KMOD_LALT).text("\r").batch(), "");
    EXPECT_TRUE(t.fullScreen);
}

// Through the platform: pollKey gives the characters as typed, and under
// forceCapitals capitals for unshifted letters and small ones for shifted,
// whatever Caps Lock was.
namespace {
std::string polled;
bool forced = false;
void pollFour() {
    if (forced) forceCapitals();
    for (int i = 0; i < 4; ++i) {
        Text key;
        while ((key = pollKey()).empty()) {
        }
        polled += key;
    }
    endProgram();
}
}  // namespace

TEST(KeyTranslator, ForcedCapitalsAreExactWithCapsLockOnOrOff) {
    struct Case {
        bool forced;
        std::string expected;
    };
    // c, Shift+c, Caps Lock with c, Caps Lock with Shift+c.
    const Case cases[] = {{false, "cCCc"}, {true, "CcCc"}};
    for (const Case& c : cases) {
        Typing t;
        t.down(SDLK_c).text("c").down(SDLK_c, KMOD_LSHIFT).text("C");
        t.down(SDLK_CAPSLOCK, KMOD_CAPS).down(SDLK_c, KMOD_CAPS).text("C");
        t.down(SDLK_c, KMOD_CAPS | KMOD_RSHIFT).text("c");
        t.keys.endBatch(t.events);
        headless::HeadlessFrontEnd fe;
        fe.add(headless::Trigger::afterDelay(0), t.events);
        polled.clear();
        forced = c.forced;
        EXPECT_EQ(headless::run(fe, pollFour).exitStatus, 0);
        EXPECT_EQ(polled, c.expected) << (c.forced ? "forced" : "as typed");
    }
}
