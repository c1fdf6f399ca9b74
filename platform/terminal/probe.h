// What the terminal can do: the mouse (terminfo's kmous and the terminal's
// own answers) and the kitty keyboard protocol, asked once at start.
#pragma once

#include <optional>
#include <vector>

#include "platform/terminal/input.h"

namespace terminal {

class Tty;

struct TerminalAnswers {
    std::optional<int> mouseMode;   // DECRQM for mode 1000: 0 unknown, 1-4 known
    std::optional<int> kittyFlags;  // answer to CSI ? u
    bool deviceAttributes = false;  // answered DA1
};

// Whether terminfo describes a mouse for the terminal named by TERM.
bool terminfoHasMouse();

// A mouse is present when terminfo knows one and the terminal knows mode
// 1000, or gives no answer about it but answers DA1 (as tmux does).
bool mousePresent(bool terminfoMouse, const TerminalAnswers& answers);

// How long the terminal has to answer the queries.
inline constexpr platform::Micros probeWaitMicros = 500'000;

// Sends the queries and reads the answers until DA1's or the wait is over;
// keys typed meanwhile are kept in `typed`.
TerminalAnswers probeTerminal(Tty& tty, InputDecoder& decoder, std::vector<TerminalInput>& typed);

}  // namespace terminal
