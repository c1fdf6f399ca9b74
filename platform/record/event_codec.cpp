// Input events as bytes: a kind byte, then the fields of that kind.
//   character  code page 437 byte, Shift (0 unknown, 1 off, 2 on)
//   special    key (Up ... F12, Shift-Tab), and from format 2 the modifier
//              held (0 none, 1 Shift, 2 Ctrl, 3 Alt)
//   alt        the letter or digit
//   modifier   nothing
//   mouse      button (0 left, 1 right), column 1-80, row 1-25
#include "platform/record/event_codec.h"

namespace record {

using platform::InputEvent;
using Kind = InputEvent::Kind;

namespace {
constexpr auto lastKind = static_cast<std::uint8_t>(Kind::mouseRelease);
constexpr auto lastSpecial = static_cast<std::uint8_t>(platform::SpecialKey::backTab);
constexpr auto lastHeld = static_cast<std::uint8_t>(platform::KeyHeld::alt);
constexpr auto lastShift = static_cast<std::uint8_t>(platform::Shift::on);
// Format 1 kept no modifier with a special key.
constexpr unsigned firstVersionWithHeld = 2;

void put(std::string& out, std::uint8_t byte) { out.push_back(static_cast<char>(byte)); }
}  // namespace

void encodeEvent(const InputEvent& e, std::string& out) {
    put(out, static_cast<std::uint8_t>(e.kind));
    switch (e.kind) {
        case Kind::character:
            put(out, e.character);
            put(out, static_cast<std::uint8_t>(e.shift));
            break;
        case Kind::special:
            put(out, static_cast<std::uint8_t>(e.special));
            put(out, static_cast<std::uint8_t>(e.held));
            break;
        case Kind::alt: put(out, e.character); break;
        case Kind::modifier: break;
        case Kind::mouseMove:
        case Kind::mousePress:
        case Kind::mouseRelease:
            put(out, static_cast<std::uint8_t>(e.button));
            put(out, static_cast<std::uint8_t>(e.column));
            put(out, static_cast<std::uint8_t>(e.row));
            break;
    }
}

bool decodeEvent(std::string_view bytes, std::size_t& at, unsigned version, InputEvent& e) {
    auto byte = [&](std::uint8_t& b) {
        if (at >= bytes.size()) return false;
        b = static_cast<std::uint8_t>(bytes[at++]);
        return true;
    };
    std::uint8_t kind = 0, a = 0, b = 0, c = 0;
    if (!byte(kind) || kind > lastKind) return false;
    e = InputEvent{};
    e.kind = static_cast<Kind>(kind);
    switch (e.kind) {
        case Kind::character:
            if (!byte(a) || !byte(b) || b > lastShift) return false;
            e.character = a;
            e.shift = static_cast<platform::Shift>(b);
            return true;
        case Kind::special:
            if (!byte(a) || a > lastSpecial) return false;
            if (version >= firstVersionWithHeld && (!byte(b) || b > lastHeld)) return false;
            e.special = static_cast<platform::SpecialKey>(a);
            e.held = static_cast<platform::KeyHeld>(b);
            return true;
        case Kind::alt: return byte(e.character);
        case Kind::modifier: return true;
        case Kind::mouseMove:
        case Kind::mousePress:
        case Kind::mouseRelease:
            if (!byte(a) || !byte(b) || !byte(c) || a > 1 || b < 1 || b > 80 || c < 1 || c > 25) return false;
            e.button = a;
            e.column = b;
            e.row = c;
            return true;
    }
    return false;
}

}  // namespace record
