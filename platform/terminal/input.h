// The terminal's input decoder: bytes as the terminal sends them in, keys,
// mouse reports and the terminal's answers to our queries out. Pure: it reads
// no clock and no file; the caller tells it the time bytes arrived.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frontend.h"

namespace terminal {

using platform::InputEvent;
using platform::Micros;

struct TerminalInput {
    enum class Kind : std::uint8_t {
        event,             // a key or mouse event; mouse cells are the terminal's
        interrupt,         // Ctrl-C
        suspend,           // Ctrl-Z
        kittyFlags,        // answer to CSI ? u: `value` holds the flags in force
        modeReport,        // answer to DECRQM: `mode` and `value` (0 unknown, 1 set, 2 reset, 3, 4 permanent)
        deviceAttributes,  // answer to DA1
    };
    Kind kind = Kind::event;
    InputEvent event;
    int mode = 0;
    int value = 0;
};

// A lone Escape is a key once this long has passed without the rest of a
// sequence; once "ESC [" (or another sequence opener) has arrived the rest
// may take longer, as over a slow link.
inline constexpr Micros escapeWaitMicros = 25'000;
inline constexpr Micros sequenceWaitMicros = 300'000;

class InputDecoder {
public:
    // With the kitty keyboard protocol every key comes as a sequence, so a
    // lone Escape byte is never the Escape key.
    void useKittyKeys(bool on) { kitty_ = on; }
    bool kittyKeys() const { return kitty_; }

    // Decodes what it can of the bytes that arrived at `now`; an incomplete
    // sequence at the end is kept for the next call.
    void feed(std::string_view bytes, Micros now, std::vector<TerminalInput>& out);

    // When the incomplete sequence kept is given up, if there is one.
    std::optional<Micros> deadline() const;

    // Resolves the incomplete sequence if its deadline has passed: a lone
    // Escape becomes the Escape key, Escape and one character Alt with it,
    // anything longer is dropped.
    void expire(Micros now, std::vector<TerminalInput>& out);

    std::size_t pendingBytes() const { return pending_.size(); }

private:
    std::string pending_;
    Micros since_ = 0;
    unsigned buttonsDown_ = 0;  // mouse buttons down, bit 0 left, bit 1 right
    bool kitty_ = false;
};

}  // namespace terminal
