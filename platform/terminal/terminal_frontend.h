// The terminal front-end: presents the PC screen through the renderer,
// delivers the decoded input with mouse cells on the PC screen, and sleeps in
// poll until input, a signal, the deadline or the next change of blink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/presented.h"
#include "platform/terminal/input.h"
#include "platform/terminal/renderer.h"

namespace terminal {

class Tty;

class TerminalFrontEnd final : public platform::FrontEnd {
public:
    // `typed`: input that arrived while the terminal was asked what it can do.
    TerminalFrontEnd(Tty& tty, InputDecoder& decoder, bool mouse, std::vector<TerminalInput> typed);

    void present(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor) override;
    void collectInput(std::vector<platform::InputEvent>& events) override;
    void sleepUntil(platform::Micros deadline) override;
    platform::Micros monotonicNow() override;
    platform::WallClock wallClock() override;
    bool mouseAvailable() override { return mouse_; }

    // The signal that ended the program (SIGTERM, SIGHUP, SIGINT, ...), 0 if none:
    // raised again once the terminal is given back.
    int endingSignal() const { return endingSignal_; }

private:
    void takeSignals();
    void resize();
    void deliver(const TerminalInput& input, std::vector<platform::InputEvent>& events);

    Tty& tty_;
    InputDecoder& decoder_;
    Renderer renderer_;
    Frame frame_{};
    bool mouse_;
    std::vector<TerminalInput> decoded_;
    std::string bytes_;
    int endingSignal_ = 0;

    // What was last presented, so a present with nothing new costs nothing;
    // dirty_ while the terminal must be painted again all the same.
    platform::PresentedScreen presented_;
    bool dirty_ = true;
};

}  // namespace terminal
