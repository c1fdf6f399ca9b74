// KeyboardEvent key values as PC keys: named keys, control characters, Ctrl
// and Alt with letters, typed characters in code page 437, and the letters
// that forced capitals make of them.
#include <gtest/gtest.h>

#include <string>

#include "platform/keys.h"
#include "platform/web/keymap.h"

using platform::InputEvent;
using platform::Shift;
using platform::SpecialKey;
using Kind = InputEvent::Kind;
using web::BrowserKey;

namespace {

// Turns the outcome of one mapping into a single string, so that a table row can check kind, code
// and Shift state with one comparison. An empty optional becomes "nothing", which stays distinct
// from "press", an event that types no character.
std::string describe(const std::optional<InputEvent>& e) {
    if (!e) return "nothing";
    switch (e->kind) {
        case Kind::character:
            // Shift has a third state besides on and off, and it adds no word. A row that expects
            // "char 27" therefore also demands that Escape carries no Shift state, while "char 99
            // noshift" demands that it is known to be off.
            return "char " + std::to_string(e->character) +
                   (e->shift == Shift::on    ? " shift"
                    : e->shift == Shift::off ? " noshift"
                                             : "");
        // The number comes from the key together with the modifier held, so a wrong modifier shows
        // as a wrong code: F1 is 59 alone, 84 with Shift, 94 with Ctrl and 104 with Alt.
        case Kind::special: return "special " + std::to_string(platform::scanCode(e->special, e->held));
        case Kind::alt: return std::string("alt ") + static_cast<char>(e->character);
        case Kind::modifier: return "press";
        default: return "mouse";
    }
}

// One row of the table: the label printed on failure, the browser's key and the text describe()
// must give for its mapping.
struct Case {
    const char* what;
    BrowserKey key;
    std::string expected;
};

// The name is what the browser says was typed and the code is the key's physical place; the two
// can disagree. The flags are positional, Shift, Ctrl, Alt, so "false, true" means Ctrl alone. The
// altGraph and repeat marks are left as BrowserKey sets them.
BrowserKey key(std::u32string name, std::string code = "", bool shift = false, bool ctrl = false, bool alt = false) {
    BrowserKey k;
    k.key = std::move(name);
    k.code = std::move(code);
    k.shift = shift;
    k.ctrl = ctrl;
    k.alt = alt;
    return k;
}

// Sets Ctrl and Alt along with the AltGr mark. The rows built with it thus check that the mark
// outranks both: "@" on KeyQ must come out as char 64, not as "alt q".
BrowserKey altGraph(std::u32string typed, std::string code) {
    BrowserKey k = key(std::move(typed), std::move(code), false, true, true);
    k.altGraph = true;
    return k;
}

// Works on its own copy, so it can wrap a key() call within a table row.
BrowserKey repeated(BrowserKey k) {
    k.repeat = true;
    return k;
}

// Neighbouring rows differ in one property to show which field decides. Ctrl follows the typed
// letter: "z" at KeyY gives 26, the place of z in the alphabet. Alt follows the physical place: a
// symbol typed at KeyX still gives "alt x". Repeats count for a letter but not for Shift.
TEST(WebKeymap, KeysAsThePcGivesThem) {
    const Case cases[] = {
        {"small letter", key(U"c", "KeyC"), "char 99 noshift"},
        {"capital with Shift", key(U"C", "KeyC", true), "char 67 shift"},
        {"capital from Caps Lock, no Shift", key(U"C", "KeyC"), "char 67 noshift"},
        {"small letter with Caps Lock and Shift", key(U"c", "KeyC", true), "char 99 shift"},
        {"space", key(U" ", "Space"), "char 32 noshift"},
        {"digit", key(U"7", "Digit7"), "char 55 noshift"},
        {"symbol as the layout types it", key(U"@", "Digit2", true), "char 64 shift"},
        {"accented letter in code page 437", key(U"\u00e9", "Digit2"), "char 130 noshift"},
        {"pound sign", key(U"\u00a3", "Digit3", true), "char 156 shift"},
        {"character the PC lacks: a press", key(U"\u20ac", "KeyE"), "press"},
        {"Escape", key(U"Escape", "Escape"), "char 27"},
        {"Enter", key(U"Enter", "Enter"), "char 13"},
        {"Ctrl+Enter is a line feed", key(U"Enter", "Enter", false, true), "char 10"},
        {"Backspace", key(U"Backspace", "Backspace"), "char 8"},
        {"Tab", key(U"Tab", "Tab"), "char 9"},
        {"Up", key(U"ArrowUp", "ArrowUp"), "special 72"},
        {"Right", key(U"ArrowRight", "ArrowRight"), "special 77"},
        {"keypad Up with Num Lock off", key(U"ArrowUp", "Numpad8"), "special 72"},
        {"keypad 8 with Num Lock on", key(U"8", "Numpad8"), "char 56 noshift"},
        {"Page Down", key(U"PageDown", "PageDown"), "special 81"},
        {"Delete", key(U"Delete", "Delete"), "special 83"},
        {"F1", key(U"F1", "F1"), "special 59"},
        {"F12", key(U"F12", "F12"), "special 134"},
        {"Shift+F1", key(U"F1", "F1", true), "special 84"},
        {"Ctrl+F1", key(U"F1", "F1", false, true), "special 94"},
        {"Alt+F1", key(U"F1", "F1", false, false, true), "special 104"},
        {"Shift+F11", key(U"F11", "F11", true), "special 135"},
        {"Ctrl+Alt+F1: Alt wins", key(U"F1", "F1", false, true, true), "special 104"},
        {"Shift+Up keeps its code", key(U"ArrowUp", "ArrowUp", true), "special 72"},
        {"Shift+Tab", key(U"Tab", "Tab", true), "special 15"},
        {"Shift alone", key(U"Shift", "ShiftLeft", true), "press"},
        {"Caps Lock", key(U"CapsLock", "CapsLock"), "press"},
        {"held Shift repeats as one press", repeated(key(U"Shift", "ShiftLeft", true)), "nothing"},
        {"held letter repeats", repeated(key(U"a", "KeyA")), "char 97 noshift"},
        {"dead key", key(U"Dead", "Quote"), "press"},
        {"unknown named key", key(U"AudioVolumeUp", "AudioVolumeUp"), "press"},
        {"Ctrl+C", key(U"c", "KeyC", false, true), "char 3"},
        {"Ctrl+letter of another layout's place", key(U"z", "KeyY", false, true), "char 26"},
        {"Ctrl+digit: a press", key(U"5", "Digit5", false, true), "press"},
        {"Alt+X from the key's place", key(U"x", "KeyX", false, false, true), "alt x"},
        {"Alt+letter that the system turned into a symbol", key(U"\u2248", "KeyX", false, false, true), "alt x"},
        {"Alt+digit", key(U"1", "Digit1", false, false, true), "alt 1"},
        {"Alt+comma: a press", key(U",", "Comma", false, false, true), "press"},
        {"AltGr types the layout's third character", altGraph(U"@", "KeyQ"), "char 64 noshift"},
        {"AltGr with a character the PC lacks", altGraph(U"\u20ac", "KeyE"), "press"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each failing row by its
    // label.
    for (const Case& c : cases) EXPECT_EQ(describe(web::mapBrowserKey(c.key)), c.expected) << c.what;
}

// The viewer forces capitals: the browser's Shift state makes them exact,
// with Caps Lock on or off.
TEST(WebKeymap, ForcedCapitalsFollowShift) {
    // A key as the browser reports it and the letter that must remain once capitals are forced.
    struct Letter {
        BrowserKey key;
        char forced;
    };
    // The typed case must not matter: "x" and "X" without Shift both give 'X', and with Shift both
    // give 'x'.
    const Letter letters[] = {
        {key(U"x", "KeyX"), 'X'},        // no Caps Lock, no Shift
        {key(U"X", "KeyX", true), 'x'},  // Shift
        {key(U"X", "KeyX"), 'X'},        // Caps Lock
        {key(U"x", "KeyX", true), 'x'},  // Caps Lock and Shift
    };
    for (const Letter& l : letters) {
        const std::optional<InputEvent> e = web::mapBrowserKey(l.key);
        // Stops the test here because the next line dereferences the optional.
        ASSERT_TRUE(e && e->kind == Kind::character);
        // Chains the two steps: the mapping has to keep the Shift state in the event, since
        // forcedCapital gets nothing else to tell Shift from Caps Lock.
        EXPECT_EQ(platform::forcedCapital(e->character, e->shift), static_cast<std::uint8_t>(l.forced))
            << static_cast<char>(e->character) << (l.key.shift ? " with Shift" : "");
    }
}

}  // namespace
