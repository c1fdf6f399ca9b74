// Asking the terminal what it can do. terminfo is read for capabilities only.
#include "platform/terminal/probe.h"

#include <string>

#include "platform/hostclock.h"
#include "platform/terminal/tty.h"

namespace terminal {

// Asks the terminal what it supports and judges from the answers whether a mouse can be used. All
// queries go out in one write, and the answers come back through the same decoder as the keys, so
// the two are sorted apart by kind. The DA1 answer ends the wait early; a silent terminal costs
// the full probeWaitMicros.
bool mousePresent(bool terminfoMouse, const TerminalAnswers& answers) {
    if (!terminfoMouse) return false;
    // An explicit report outranks the DA1 fallback: 0 or 4 means no mouse even if DA1 was
    // answered.
    if (answers.mouseMode) return *answers.mouseMode >= 1 && *answers.mouseMode <= 3;
    return answers.deviceAttributes;
}

TerminalAnswers probeTerminal(Tty& tty, InputDecoder& decoder, std::vector<TerminalInput>& typed) {
    // The kitty query first, then DECRQM for mode 1000, then DA1, which every
    // terminal answers last.
    tty.write("\x1b[?u\x1b[?1000$p\x1b[c");
    TerminalAnswers answers;
    const platform::Micros start = platform::monotonicMicros();
    std::vector<TerminalInput> decoded;
    std::string bytes;
    for (;;) {
        const platform::Micros now = platform::monotonicMicros();
        if (now - start >= probeWaitMicros) break;
        tty.waitUntil(start + probeWaitMicros);
        bytes.clear();
        tty.read(bytes);
        decoded.clear();
        decoder.feed(bytes, platform::monotonicMicros(), decoded);
        for (const TerminalInput& d : decoded) {
            switch (d.kind) {
                case TerminalInput::Kind::kittyFlags: answers.kittyFlags = d.value; break;
                case TerminalInput::Kind::modeReport:
                    if (d.mode == 1000) answers.mouseMode = d.value;
                    break;
                case TerminalInput::Kind::deviceAttributes: answers.deviceAttributes = true; break;
                default: typed.push_back(d); break;
            }
        }
        // Tested after the whole batch, so keys decoded behind the DA1 answer still reach `typed`.
        if (answers.deviceAttributes) break;
    }
    return answers;
}

}  // namespace terminal
