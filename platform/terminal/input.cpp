// The terminal's input decoder: plain characters and UTF-8, control keys,
// the xterm, rxvt, VT and Linux-console key sequences, mouse reports (SGR,
// and the older X10 and 1015 forms a terminal without SGR sends), the kitty
// keyboard protocol and the answers to our queries.
#include "platform/terminal/input.h"

#include "platform/cp437.h"

namespace terminal {

namespace {

using platform::KeyHeld;
using platform::Shift;
using platform::SpecialKey;
using Kind = TerminalInput::Kind;

constexpr char escape = '\x1b';
// A sequence that runs on this long without ending is garbage.
constexpr std::size_t longestSequence = 256;

// One parameter of a control sequence with its colon-separated parts;
// a missing part is -1.
struct Parameter {
    int parts[4] = {-1, -1, -1, -1};
    int value(int part, int fallback) const { return parts[part] < 0 ? fallback : parts[part]; }
};

struct Sequence {
    char prefix = 0;        // one of < = > ? before the parameters, or 0
    char intermediate = 0;  // e.g. $ in a mode report
    char final = 0;
    std::vector<Parameter> parameters;
    int value(std::size_t index, int fallback, int part = 0) const {
        return index < parameters.size() ? parameters[index].value(part, fallback) : fallback;
    }
};

// The result of looking at the start of the pending bytes.
struct Step {
    std::size_t consumed = 0;  // 0: incomplete, wait for more
};

void emit(std::vector<TerminalInput>& out, const InputEvent& event) {
    TerminalInput in;
    in.event = event;
    out.push_back(in);
}

void emitKind(std::vector<TerminalInput>& out, Kind kind, int mode = 0, int value = 0) {
    TerminalInput in;
    in.kind = kind;
    in.mode = mode;
    in.value = value;
    out.push_back(in);
}

void emitCharacter(std::vector<TerminalInput>& out, std::uint8_t c, Shift shift = Shift::unknown) {
    emit(out, InputEvent::key(c, shift));
}

// A control character typed on its own: Ctrl-C interrupts, Ctrl-Z suspends,
// the Backspace key's DEL is the PC's 8, Ctrl with Space (0) types nothing.
void controlCharacter(std::uint8_t c, std::vector<TerminalInput>& out) {
    switch (c) {
        case 3: emitKind(out, Kind::interrupt); break;
        case 26: emitKind(out, Kind::suspend); break;
        case 127: emit(out, platform::controlKey(platform::ControlKey::backspace, {})); break;
        case 0: emit(out, platform::pressOnly()); break;
        default: emitCharacter(out, c); break;
    }
}

// A key pressed with Ctrl or Alt, by the PC's rules; the terminal's Ctrl-C
// and Ctrl-Z are its own.
void withCtrlOrAlt(char32_t key, platform::Modifiers held, std::vector<TerminalInput>& out) {
    const std::optional<InputEvent> e = platform::withCtrlOrAlt(key, held);
    if (!e) return;
    if (e->kind == InputEvent::Kind::character)
        controlCharacter(e->character, out);
    else
        emit(out, *e);
}

// Escape and a character: Alt with it.
void altWith(std::uint8_t c, std::vector<TerminalInput>& out) { withCtrlOrAlt(c, {.alt = true}, out); }

void typedCharacter(char32_t c, Shift shift, std::vector<TerminalInput>& out) {
    if (c < 32 || c == 127) {
        controlCharacter(static_cast<std::uint8_t>(c), out);
        return;
    }
    const auto code = platform::unicodeToCp437(c);
    if (!code) return;  // no such character on the PC: nothing is typed
    const bool letter = (*code >= 'a' && *code <= 'z') || (*code >= 'A' && *code <= 'Z');
    emitCharacter(out, *code, letter ? shift : Shift::unknown);
}

// A character in UTF-8; invalid bytes are dropped, a character cut short
// waits for the rest.
Step decodeUtf8(std::string_view s, std::vector<TerminalInput>& out) {
    const platform::Utf8Character typed = platform::decodeUtf8(s);
    if (typed.valid) typedCharacter(typed.character, Shift::unknown, out);
    return {typed.length};
}

// ESC [ ... final. Returns the bytes taken, 0 while incomplete; a sequence
// broken by a byte that cannot belong to it is dropped up to that byte.
std::size_t parseSequence(std::string_view s, Sequence& seq) {
    std::size_t i = 2;
    if (i < s.size() && s[i] >= '<' && s[i] <= '?') seq.prefix = s[i++];
    Parameter current;
    int part = 0;
    bool any = false;
    for (;; ++i) {
        if (i >= s.size()) return s.size() >= longestSequence ? s.size() : 0;
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            int& p = current.parts[part];
            p = (p < 0 ? 0 : p) * 10 + (c - '0');
            if (p > 9'999'999) p = 9'999'999;
            any = true;
        } else if (c == ':') {
            if (part < 3) ++part;
        } else if (c == ';') {
            seq.parameters.push_back(current);
            current = Parameter{};
            part = 0;
            any = true;
        } else if (c == '$' && seq.prefix == 0 && any) {
            // rxvt's Shift with an editing key: ESC [ n $
            seq.parameters.push_back(current);
            seq.final = c;
            return i + 1;
        } else if (c >= 0x20 && c <= 0x2F) {
            seq.intermediate = c;
        } else if (c >= 0x40 && c <= 0x7E) {
            if (any) seq.parameters.push_back(current);
            seq.final = c;
            return i + 1;
        } else {
            seq.final = 0;  // broken
            return i;
        }
    }
}

// Keys of the `ESC [ n ~` form. rxvt sends Shift+F3 to Shift+F10 as its F13
// to F20 (Shift+F1 and F2 are its F11 and F12, which cannot be told apart).
struct TildeKey {
    SpecialKey key;
    KeyHeld held = KeyHeld::none;
};

std::optional<TildeKey> shiftedRxvtKey(int n) {
    constexpr int codes[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i)
        if (codes[i] == n)
            return TildeKey{static_cast<SpecialKey>(static_cast<int>(SpecialKey::f3) + i), KeyHeld::shift};
    return std::nullopt;
}

std::optional<SpecialKey> tildeKey(int n) {
    switch (n) {
        case 1:
        case 7: return SpecialKey::home;
        case 2: return SpecialKey::insert;
        case 3: return SpecialKey::del;
        case 4:
        case 8: return SpecialKey::end;
        case 5: return SpecialKey::pageUp;
        case 6: return SpecialKey::pageDown;
        case 11: return SpecialKey::f1;
        case 12: return SpecialKey::f2;
        case 13: return SpecialKey::f3;
        case 14: return SpecialKey::f4;
        case 15: return SpecialKey::f5;
        case 17: return SpecialKey::f6;
        case 18: return SpecialKey::f7;
        case 19: return SpecialKey::f8;
        case 20: return SpecialKey::f9;
        case 21: return SpecialKey::f10;
        case 23: return SpecialKey::f11;
        case 24: return SpecialKey::f12;
        default: return std::nullopt;
    }
}

// Keys named by the final letter of `ESC [ ... X` and `ESC O X`; rxvt's
// arrows with Shift or Ctrl end in a small letter.
std::optional<SpecialKey> letterKey(char final) {
    switch (final) {
        case 'A':
        case 'a': return SpecialKey::up;
        case 'B':
        case 'b': return SpecialKey::down;
        case 'C':
        case 'c': return SpecialKey::right;
        case 'D':
        case 'd': return SpecialKey::left;
        case 'H': return SpecialKey::home;
        case 'F': return SpecialKey::end;
        case 'P': return SpecialKey::f1;
        case 'Q': return SpecialKey::f2;
        case 'R': return SpecialKey::f3;
        case 'S': return SpecialKey::f4;
        default: return std::nullopt;
    }
}

// The kitty protocol's codes for keys without a character (keypad and
// modifiers), in its private-use range.
enum : int {
    kittyCapsLock = 57358,
    kittyNumLock = 57360,
    kittyKeypad0 = 57399,
    kittyKeypadEnter = 57414,
    kittyKeypadLeft = 57417,
    kittyKeypadBegin = 57427,
    kittyLeftShift = 57441,
    kittyRightMeta = 57452,
    kittyPrivateUse = 57344,
};

constexpr char kittyKeypadText[] = "0123456789./*-+\r=,";
constexpr SpecialKey kittyKeypadKeys[] = {
    SpecialKey::left,     SpecialKey::right, SpecialKey::up,  SpecialKey::down,   SpecialKey::pageUp,
    SpecialKey::pageDown, SpecialKey::home,  SpecialKey::end, SpecialKey::insert, SpecialKey::del,
};

// Modifier bits of the kitty protocol and of xterm's modified keys (value - 1).
enum : int { modShift = 1, modAlt = 2, modCtrl = 4, modCapsLock = 64 };

platform::Modifiers modifiersOf(int mods) {
    return {(mods & modShift) != 0, (mods & modCtrl) != 0, (mods & modAlt) != 0};
}

KeyHeld heldOf(int mods) { return platform::keyHeld(modifiersOf(mods)); }

// The modifiers of xterm's `ESC [ 1 ; m X` and `ESC [ n ; m ~`, and of
// rxvt's finals: ^ Ctrl, @ Ctrl and Shift, $ Shift.
KeyHeld heldOf(const Sequence& seq) {
    switch (seq.final) {
        case '^': return KeyHeld::ctrl;
        case '@': return KeyHeld::ctrl;
        case '$': return KeyHeld::shift;
        default: return heldOf(seq.value(1, 1) - 1);
    }
}

// The kitty protocol's codes of the keys that type a control character.
std::optional<platform::ControlKey> controlKeyOf(int key) {
    switch (key) {
        case 27: return platform::ControlKey::escape;
        case 13: return platform::ControlKey::enter;
        case 127: return platform::ControlKey::backspace;
        case 9: return platform::ControlKey::tab;
        default: return std::nullopt;
    }
}

// CSI key ; modifiers : event ; text u
void kittyKey(const Sequence& seq, std::vector<TerminalInput>& out) {
    const int key = seq.value(0, 0);
    const int shiftedKey = seq.value(0, 0, 1);
    const int mods = seq.value(1, 1) - 1;
    const int event = seq.value(1, 1, 1);
    if (event == 3) return;  // release
    if ((key >= kittyLeftShift && key <= kittyRightMeta) || (key >= kittyCapsLock && key <= kittyNumLock)) {
        emit(out, platform::pressOnly());
        return;
    }
    if (key >= kittyKeypad0 && key < kittyKeypadLeft) {
        typedCharacter(static_cast<unsigned char>(kittyKeypadText[key - kittyKeypad0]), Shift::unknown, out);
        return;
    }
    if (key >= kittyKeypadLeft && key < kittyKeypadBegin) {
        emit(out, InputEvent::specialKey(kittyKeypadKeys[key - kittyKeypadLeft]));
        return;
    }
    if (key >= kittyPrivateUse || key <= 0) return;  // F13 and beyond, media keys
    const platform::Modifiers held = modifiersOf(mods);
    if (const auto control = controlKeyOf(key)) {
        emit(out, platform::controlKey(*control, held));
        return;
    }
    if (held.ctrl || held.alt) {
        withCtrlOrAlt(static_cast<char32_t>(key), held, out);
        return;
    }
    const bool letter = key >= 'a' && key <= 'z';
    const Shift shift = (mods & modShift) != 0 ? Shift::on : Shift::off;
    char32_t c = static_cast<char32_t>(key);
    if (seq.value(2, -1) > 0) {
        c = static_cast<char32_t>(seq.value(2, 0));  // the text the key types
    } else if ((mods & modShift) != 0 && shiftedKey > 0) {
        c = static_cast<char32_t>(shiftedKey);
    } else if (letter && (((mods & modShift) != 0) != ((mods & modCapsLock) != 0))) {
        c = c - 'a' + 'A';
    }
    typedCharacter(c, shift, out);
}

// A mouse report: the button code (low two bits the button, 32 motion, 64
// and 128 the wheel and extra buttons) at a cell counted from 1. SGR says
// which button went up; the older forms send button 3 for "all went up", so
// the buttons down are remembered.
void mouseReport(int code, int column, int row, bool sgrRelease, unsigned& buttonsDown,
                 std::vector<TerminalInput>& out) {
    if ((code & (64 | 128)) != 0) return;  // the wheel and the extra buttons
    const int button = code & 3;
    if ((code & 32) != 0) {
        emit(out, InputEvent::mouse(InputEvent::Kind::mouseMove, 0, column, row));
        return;
    }
    if (button == 1) return;  // the middle button
    if (button == 3) {
        for (int b = 0; b < 2; ++b)
            if ((buttonsDown & (1u << b)) != 0)
                emit(out, InputEvent::mouse(InputEvent::Kind::mouseRelease, b, column, row));
        buttonsDown = 0;
        return;
    }
    const int which = button == 0 ? 0 : 1;
    if (sgrRelease) {
        buttonsDown &= ~(1u << which);
        emit(out, InputEvent::mouse(InputEvent::Kind::mouseRelease, which, column, row));
    } else {
        buttonsDown |= 1u << which;
        emit(out, InputEvent::mouse(InputEvent::Kind::mousePress, which, column, row));
    }
}

// X10 form: ESC [ M and three bytes, each its number plus 32. Positions
// past 223 cannot be said; xterm sends byte 0 for them, read here as 224.
Step x10Mouse(std::string_view s, unsigned& buttonsDown, std::vector<TerminalInput>& out) {
    if (s.size() < 6) return {0};
    auto number = [&](std::size_t i) {
        const int b = static_cast<std::uint8_t>(s[i]);
        return b == 0 ? 224 + 32 : b;
    };
    const int code = number(3) - 32;
    const int column = number(4) - 32;
    const int row = number(5) - 32;
    if (code >= 0 && column >= 1 && row >= 1) mouseReport(code, column, row, false, buttonsDown, out);
    return {6};
}

void controlSequence(const Sequence& seq, unsigned& buttonsDown, std::vector<TerminalInput>& out) {
    if (seq.prefix == '<') {
        if (seq.final == 'M' || seq.final == 'm')
            mouseReport(seq.value(0, 0), seq.value(1, 1), seq.value(2, 1), seq.final == 'm', buttonsDown, out);
        return;
    }
    if (seq.prefix == '?') {
        if (seq.final == 'u') emitKind(out, Kind::kittyFlags, 0, seq.value(0, 0));
        if (seq.final == 'y' && seq.intermediate == '$')
            emitKind(out, Kind::modeReport, seq.value(0, 0), seq.value(1, 0));
        if (seq.final == 'c') emitKind(out, Kind::deviceAttributes);
        return;
    }
    if (seq.prefix != 0 || seq.intermediate != 0) return;
    if (seq.final == 'M' && seq.parameters.size() == 3) {
        // The 1015 form: ESC [ code+32 ; column ; row M.
        const int code = seq.value(0, 0) - 32;
        if (code >= 0) mouseReport(code, seq.value(1, 1), seq.value(2, 1), false, buttonsDown, out);
        return;
    }
    if (seq.value(1, 1, 1) == 3) return;  // a key released (kitty protocol)
    if (seq.final == 'u') {
        kittyKey(seq, out);
    } else if (seq.final == '~' || seq.final == '^' || seq.final == '@' || seq.final == '$') {
        if (auto key = tildeKey(seq.value(0, 0)))
            emit(out, InputEvent::specialKey(*key, heldOf(seq)));
        else if (auto shifted = shiftedRxvtKey(seq.value(0, 0)); shifted && seq.final == '~')
            emit(out, InputEvent::specialKey(shifted->key, shifted->held));
    } else if (seq.final == 'Z') {
        platform::Modifiers held = modifiersOf(seq.value(1, 1) - 1);
        held.shift = true;
        emit(out, platform::controlKey(platform::ControlKey::tab, held));
    } else if (auto key = letterKey(seq.final)) {
        emit(out, InputEvent::specialKey(*key, heldOf(seq)));
    }
}

// ESC P, ESC ], ESC _, ESC ^ and ESC X open strings that end with ESC \ or BEL
// (terminal answers such as the version string); they are skipped whole.
Step skipString(std::string_view s) {
    for (std::size_t i = 2; i < s.size(); ++i) {
        if (s[i] == '\a') return {i + 1};
        if (s[i] == escape && i + 1 < s.size()) return {s[i + 1] == '\\' ? i + 2 : i};
    }
    return {s.size() >= 4 * longestSequence ? s.size() : 0};
}

Step decodeEscape(std::string_view s, bool kitty, unsigned& buttonsDown, std::vector<TerminalInput>& out) {
    if (s.size() < 2) return {0};
    const char c = s[1];
    if (c == '[') {
        if (s.size() < 3) return {0};
        if (s[2] == 'M') return x10Mouse(s, buttonsDown, out);
        // The Linux console's F1 to F5: ESC [ [ A to E.
        if (s.size() >= 3 && s[2] == '[') {
            if (s.size() < 4) return {0};
            if (s[3] >= 'A' && s[3] <= 'E')
                emit(out,
                     InputEvent::specialKey(static_cast<SpecialKey>(static_cast<int>(SpecialKey::f1) + s[3] - 'A')));
            return {4};
        }
        Sequence seq;
        const std::size_t taken = parseSequence(s, seq);
        if (taken != 0 && seq.final != 0) controlSequence(seq, buttonsDown, out);
        return {taken};
    }
    if (c == 'O') {
        if (s.size() < 3) return {0};
        if (auto key = letterKey(s[2])) emit(out, InputEvent::specialKey(*key));
        return {3};
    }
    if (c == 'P' || c == ']' || c == '_' || c == '^' || c == 'X') return skipString(s);
    if (c == escape || static_cast<std::uint8_t>(c) >= 0x80) {
        // The Escape key, then whatever follows; with the kitty protocol the
        // Escape key is a sequence of its own, so this is a broken one.
        if (!kitty) emitCharacter(out, 27);
        return {1};
    }
    altWith(static_cast<std::uint8_t>(c), out);
    return {2};
}

Step decodeOne(std::string_view s, bool kitty, unsigned& buttonsDown, std::vector<TerminalInput>& out) {
    const auto b = static_cast<std::uint8_t>(s[0]);
    if (b == 0x1b) return decodeEscape(s, kitty, buttonsDown, out);
    if (b < 0x20 || b == 0x7F) {
        controlCharacter(b, out);
        return {1};
    }
    if (b < 0x80) {
        typedCharacter(b, Shift::unknown, out);
        return {1};
    }
    return decodeUtf8(s, out);
}

}  // namespace

void InputDecoder::feed(std::string_view bytes, Micros now, std::vector<TerminalInput>& out) {
    if (pending_.empty()) since_ = now;
    pending_.append(bytes);
    std::size_t at = 0;
    while (at < pending_.size()) {
        const Step step = decodeOne(std::string_view(pending_).substr(at), kitty_, buttonsDown_, out);
        if (step.consumed == 0) break;
        at += step.consumed;
        since_ = now;
    }
    pending_.erase(0, at);
}

std::optional<Micros> InputDecoder::deadline() const {
    if (pending_.empty()) return std::nullopt;
    const bool loneEscape = pending_.size() == 1 && pending_[0] == escape;
    return since_ + (loneEscape && !kitty_ ? escapeWaitMicros : sequenceWaitMicros);
}

void InputDecoder::expire(Micros now, std::vector<TerminalInput>& out) {
    const auto due = deadline();
    if (!due || now < *due) return;
    if (pending_[0] == escape && !kitty_) {
        if (pending_.size() == 1) emitCharacter(out, 27);
        if (pending_.size() == 2) altWith(static_cast<std::uint8_t>(pending_[1]), out);
    }
    pending_.clear();
}

}  // namespace terminal
