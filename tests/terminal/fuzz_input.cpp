// Fuzz target for the terminal's input decoder: any bytes, split into reads
// at points the input chooses, with time passing between them, must decode
// without fault, keep no unbounded partial sequence, and give only events a
// front-end can take (mouse buttons 0 and 1 at cells not below 0, keys with
// PC codes). The seeds hold each kind of sequence the decoder knows: keys,
// modified keys, SGR, X10 and 1015 mouse reports, kitty keys, answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/terminal/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using terminal::TerminalInput;
    if (size == 0) return 0;
    terminal::InputDecoder decoder;
    decoder.useKittyKeys((data[0] & 1) != 0);
    std::vector<TerminalInput> out;
    platform::Micros now = 0;
    std::size_t at = 1;
    while (at < size) {
        // One byte gives the length of the next read and the time before it.
        const std::size_t length = 1 + data[at] % 16;
        now += (data[at] >> 4) * 5'000;
        ++at;
        const std::size_t take = length < size - at ? length : size - at;
        decoder.feed(std::string_view(reinterpret_cast<const char*>(data + at), take), now, out);
        at += take;
        decoder.expire(now, out);
        if (decoder.pendingBytes() > 4 * 256 + 16) std::abort();
        if (const auto deadline = decoder.deadline(); deadline && *deadline < now - 1'000'000) std::abort();
    }
    decoder.expire(now + 10'000'000, out);
    if (decoder.pendingBytes() != 0) std::abort();
    for (const TerminalInput& in : out) {
        const auto kind = in.event.kind;
        const bool mouse = kind == platform::InputEvent::Kind::mouseMove ||
                           kind == platform::InputEvent::Kind::mousePress ||
                           kind == platform::InputEvent::Kind::mouseRelease;
        if (in.kind == TerminalInput::Kind::event && mouse &&
            (in.event.button < 0 || in.event.button > 1 || in.event.column < 0 || in.event.row < 0))
            std::abort();
        // Every key without a character has a PC code, with any modifier held.
        if (in.kind == TerminalInput::Kind::event && kind == platform::InputEvent::Kind::special &&
            platform::scanCode(in.event.special, in.event.held) == 0)
            std::abort();
    }
    return 0;
}
