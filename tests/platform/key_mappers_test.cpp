// The PC's key rules through every front-end's key mapper: one table of
// presses, each given to the terminal's decoder (as the kitty keyboard
// protocol reports it), to the browser's key mapping and to the window's,
// and each must give the same key.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/frontend.h"
#include "platform/terminal/input.h"
#include "platform/web/keymap.h"
#if VARMIX_WINDOW_KEYS
#include "platform/window/keymap.h"
#endif

namespace {

using platform::InputEvent;
using platform::Shift;
using Kind = InputEvent::Kind;

// "c65+" character 65 with Shift on ("-" off, nothing unknown), "k72" a
// special key by its scan code, "a45" Alt by its scan code, "press" a press
// that types nothing, "nothing", or what else came.
std::string describe(const InputEvent& e) {
    switch (e.kind) {
        case Kind::character:
            return "c" + std::to_string(e.character) + (e.shift == Shift::on ? "+" : e.shift == Shift::off ? "-" : "");
        case Kind::special: return "k" + std::to_string(platform::scanCode(e.special, e.held));
        case Kind::alt: return "a" + std::to_string(platform::altScanCode(static_cast<char>(e.character)));
        case Kind::modifier: return "press";
        default: return "mouse";
    }
}

enum Held : unsigned { none = 0, shift = 1, ctrl = 2, alt = 4 };

struct Press {
    std::string key;  // a character on the key, or the key's name
    unsigned held;
    std::string expected;
};

// clang-format off
const Press presses[] = {
    // Tab, Shift-Tab, Enter, Ctrl+Enter, Escape and Backspace.
    {"Tab", none, "c9"},            {"Tab", shift, "k15"},           {"Tab", ctrl, "c9"},
    {"Tab", alt, "c9"},             {"Tab", shift | ctrl, "c9"},     {"Enter", none, "c13"},
    {"Enter", ctrl, "c10"},         {"Enter", shift, "c13"},         {"Enter", ctrl | alt, "c13"},
    {"Escape", none, "c27"},        {"Escape", shift, "c27"},        {"Backspace", none, "c8"},
    {"Backspace", ctrl, "c8"},
    // Ctrl with a letter, and with any other key.
    {"a", ctrl, "c1"},              {"q", ctrl | shift, "c17"},      {"m", ctrl, "c13"},
    {"5", ctrl, "press"},           {"-", ctrl, "press"},            {" ", ctrl, "press"},
    // Alt with a letter or digit, and with any other key; Alt wins over Ctrl.
    {"x", alt, "a45"},              {"x", alt | shift, "a45"},       {"1", alt, "a120"},
    {"0", alt, "a129"},             {"-", alt, "press"},             {"x", ctrl | alt, "a45"},
    // Modifier keys alone are presses.
    {"Shift", shift, "press"},      {"Control", ctrl, "press"},      {"Alt", alt, "press"},
    // Special keys with a modifier held.
    {"F1", none, "k59"},            {"F1", shift, "k84"},            {"F1", ctrl, "k94"},
    {"F1", alt, "k104"},            {"F1", ctrl | alt, "k104"},      {"F12", shift, "k136"},
    {"Up", ctrl, "k72"},
    // Letters carry the Shift key.
    {"a", none, "c97-"},            {"a", shift, "c65+"},
};
// clang-format on

std::string label(const Press& p) {
    std::string text = p.key;
    if ((p.held & shift) != 0) text = "Shift+" + text;
    if ((p.held & ctrl) != 0) text = "Ctrl+" + text;
    if ((p.held & alt) != 0) text = "Alt+" + text;
    return text;
}

// ---- The terminal: every key as the kitty protocol sends it.

std::string kittyBytes(const Press& p) {
    // The protocol's bits: 1 Shift, 2 Alt, 4 Ctrl, sent plus one.
    const unsigned bits =
        ((p.held & shift) != 0 ? 1 : 0) | ((p.held & alt) != 0 ? 2 : 0) | ((p.held & ctrl) != 0 ? 4 : 0);
    const std::string held = ";" + std::to_string(bits + 1);
    const std::string mods = bits == 0 ? "" : held;
    struct Named {
        const char* name;
        std::string bytes;
    };
    const Named named[] = {
        {"Tab", "\x1b[9" + mods + "u"},       {"Enter", "\x1b[13" + mods + "u"},
        {"Escape", "\x1b[27" + mods + "u"},   {"Backspace", "\x1b[127" + mods + "u"},
        {"Shift", "\x1b[57441" + mods + "u"}, {"Control", "\x1b[57442" + mods + "u"},
        {"Alt", "\x1b[57443" + mods + "u"},   {"F1", "\x1b[1" + held + "P"},
        {"F12", "\x1b[24" + mods + "~"},      {"Up", "\x1b[1" + held + "A"},
    };
    for (const Named& n : named)
        if (p.key == n.name) return n.bytes;
    return "\x1b[" + std::to_string(static_cast<unsigned char>(p.key[0])) + mods + "u";
}

std::string viaTerminal(const Press& p) {
    terminal::InputDecoder decoder;
    decoder.useKittyKeys(true);
    std::vector<terminal::TerminalInput> out;
    decoder.feed(kittyBytes(p), 0, out);
    decoder.expire(10'000'000, out);
    if (out.size() != 1) return std::to_string(out.size()) + " items";
    if (out[0].kind != terminal::TerminalInput::Kind::event) return "not a key";
    return describe(out[0].event);
}

TEST(KeyMappers, TheTerminalFollowsThePcsRules) {
    for (const Press& p : presses) EXPECT_EQ(viaTerminal(p), p.expected) << label(p);
}

// ---- The browser: KeyboardEvent's key and code.

std::string viaBrowser(const Press& p) {
    struct Named {
        const char* name;
        const char32_t* key;
        const char* code;
    };
    const Named named[] = {
        {"Tab", U"Tab", "Tab"},
        {"Enter", U"Enter", "Enter"},
        {"Escape", U"Escape", "Escape"},
        {"Backspace", U"Backspace", "Backspace"},
        {"Shift", U"Shift", "ShiftLeft"},
        {"Control", U"Control", "ControlLeft"},
        {"Alt", U"Alt", "AltLeft"},
        {"F1", U"F1", "F1"},
        {"F12", U"F12", "F12"},
        {"Up", U"ArrowUp", "ArrowUp"},
        {"-", U"-", "Minus"},
        {" ", U" ", "Space"},
    };
    web::BrowserKey key;
    key.shift = (p.held & shift) != 0;
    key.ctrl = (p.held & ctrl) != 0;
    key.alt = (p.held & alt) != 0;
    bool found = false;
    for (const Named& n : named)
        if (p.key == n.name) {
            key.key = n.key;
            key.code = n.code;
            found = true;
        }
    if (!found) {
        const char c = p.key[0];
        const bool letter = c >= 'a' && c <= 'z';
        key.key = std::u32string(1, static_cast<char32_t>(letter && key.shift ? c - 'a' + 'A' : c));
        key.code = letter ? std::string("Key") + static_cast<char>(c - 'a' + 'A') : std::string("Digit") + c;
    }
    const std::optional<InputEvent> e = web::mapBrowserKey(key);
    return e ? describe(*e) : "nothing";
}

TEST(KeyMappers, TheBrowserFollowsThePcsRules) {
    for (const Press& p : presses) EXPECT_EQ(viaBrowser(p), p.expected) << label(p);
}

// ---- The window: SDL's key codes and modifier bits.

#if VARMIX_WINDOW_KEYS
std::string viaWindow(const Press& p) {
    struct Named {
        const char* name;
        SDL_Keycode key;
    };
    const Named named[] = {
        {"Tab", SDLK_TAB},      {"Enter", SDLK_RETURN},  {"Escape", SDLK_ESCAPE}, {"Backspace", SDLK_BACKSPACE},
        {"Shift", SDLK_LSHIFT}, {"Control", SDLK_LCTRL}, {"Alt", SDLK_LALT},      {"F1", SDLK_F1},
        {"F12", SDLK_F12},      {"Up", SDLK_UP},
    };
    SDL_Keycode key = static_cast<unsigned char>(p.key[0]);
    for (const Named& n : named)
        if (p.key == n.name) key = n.key;
    Uint16 mod = KMOD_NONE;
    if ((p.held & shift) != 0) mod |= KMOD_LSHIFT;
    if ((p.held & ctrl) != 0) mod |= KMOD_LCTRL;
    if ((p.held & alt) != 0) mod |= KMOD_LALT;
    const window::KeyAction action = window::mapKey(key, mod);
    if (action.kind != window::KeyAction::Kind::event) return "not a key";
    return describe(action.event);
}

TEST(KeyMappers, TheWindowFollowsThePcsRules) {
    for (const Press& p : presses) {
        // Ctrl with Alt is AltGr to the window: the layout's third character.
        if ((p.held & (ctrl | alt)) == (ctrl | alt) && p.key.size() == 1) continue;
        EXPECT_EQ(viaWindow(p), p.expected) << label(p);
    }
}
#endif

// ---- Typed text: one UTF-8 decoder for the terminal and the window.

TEST(Utf8, OneCharacterAtATime) {
    struct Case {
        std::string bytes;
        char32_t character;
        std::size_t length;
        bool valid;
    };
    // clang-format off
    const Case cases[] = {
        {"a", U'a', 1, true},                   {"\xC3\xA9", U'\u00e9', 2, true},
        {"\xE2\x96\x88", U'\u2588', 3, true},   {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
        {"\x80", 0, 1, false},                  {"\xBF", 0, 1, false},   // stray continuation bytes
        {"\xC0\x80", 0, 1, false},              {"\xC1\xBF", 0, 1, false},  // lead bytes of overlong forms only
        {"\xF5\x80\x80\x80", 0, 1, false},      {"\xF8\x88\x80\x80\x80", 0, 1, false},
        {"\xFE", 0, 1, false},                  {"\xFF", 0, 1, false},
        {"\xE0\x80\x80", 0, 3, false},          // overlong
        {"\xED\xA0\x80", 0, 3, false},          // a surrogate
        {"\xF4\x90\x80\x80", 0, 4, false},      // beyond U+10FFFF
        {"\xC3", 0, 0, false},                  {"\xE2\x96", 0, 0, false},  // cut short: wait for more
        {"\xC3" "a", 0, 1, false},              {"\xE2\x96" "a", 0, 2, false},  // broken: up to the byte that broke it
    };
    // clang-format on
    for (const Case& c : cases) {
        const platform::Utf8Character got = platform::decodeUtf8(c.bytes);
        EXPECT_EQ(got.valid, c.valid) << c.bytes;
        EXPECT_EQ(got.length, c.length) << c.bytes;
        if (c.valid) {
            EXPECT_EQ(got.character, c.character) << c.bytes;
        }
    }
}

// The same bytes typed in the terminal and given to the window as SDL's text.
TEST(Utf8, TheTerminalAndTheWindowReadTheSameText) {
    const std::string text =
        "a\xC3\xA9\xF5\x80\xFF"
        "b\xE2\x96\x88\xED\xA0\x80"
        "c\xC3";
    std::string terminalCodes;
    {
        terminal::InputDecoder decoder;
        std::vector<terminal::TerminalInput> out;
        decoder.feed(text, 0, out);
        decoder.expire(10'000'000, out);
        for (const terminal::TerminalInput& in : out) terminalCodes += std::to_string(in.event.character) + " ";
    }
    EXPECT_EQ(terminalCodes, "97 130 98 219 99 ");
#if VARMIX_WINDOW_KEYS
    std::string windowCodes;
    for (const InputEvent& e : window::mapText(text, Shift::unknown)) windowCodes += std::to_string(e.character) + " ";
    EXPECT_EQ(windowCodes, terminalCodes);
#endif
}

}  // namespace
