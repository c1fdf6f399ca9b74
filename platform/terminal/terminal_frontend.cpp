// The terminal front-end.
#include "platform/terminal/terminal_frontend.h"

#include <algorithm>

#include "platform/display.h"
#include "platform/hostclock.h"
#include "platform/runtime.h"
#include "platform/terminal/tty.h"

namespace terminal {

using platform::CellPosition;
using platform::InputEvent;
using platform::Micros;

namespace {
// Ctrl-C ends the program as the interrupt signal would.
constexpr int interruptStatus = 130;
}  // namespace

// Input typed during the probe goes straight into decoded_, so the first collectInput delivers it
// ahead of anything newly read. The renderer gets the real terminal size before the first present.
TerminalFrontEnd::TerminalFrontEnd(Tty& tty, InputDecoder& decoder, bool mouse, std::vector<TerminalInput> typed)
    : tty_(tty), decoder_(decoder), mouse_(mouse), decoded_(std::move(typed)) {
    resize();
}

void TerminalFrontEnd::resize() {
    int columns = 0;
    int rows = 0;
    tty_.size(columns, rows);
    renderer_.resize(columns, rows);
    dirty_ = true;
}

void TerminalFrontEnd::present(const platform::Screen& screen, std::optional<CellPosition> mouseCursor) {
    // Must run before the dirty_ test, since it also brings presented_ up to date for
    // composeFrame. The blink phase is part of the comparison, so a screen with blinking cells can
    // change without the program drawing.
    const bool changed = presented_.update(screen, mouseCursor, platform::blinkShown(monotonicNow()));
    if (!changed && !dirty_) return;
    dirty_ = false;
    composeFrame(presented_, frame_);
    bytes_.clear();
    renderer_.render(frame_, bytes_);
    if (!bytes_.empty()) tty_.write(bytes_);
}

// Acts on the signals noted since the last call. Only the first terminating signal throws, with
// 128 added to its number (SIGTERM, 15, gives 143); it is kept in endingSignal_ for the caller to
// raise again.
void TerminalFrontEnd::takeSignals() {
    const SignalNews news = tty_.takeSignals();
    if (news.terminate != 0 && endingSignal_ == 0) {
        endingSignal_ = news.terminate;
        throw platform::ProgramEnd{128 + news.terminate};
    }
    if (news.suspend) {
        tty_.suspend();
        renderer_.invalidate();
        // The window may have changed size while the program was stopped, so the size is read
        // afresh.
        resize();
    }
    if (news.continued) {
        tty_.rawMode();
        renderer_.invalidate();
        // Invalidating the renderer is not enough: without dirty_, present would return early on
        // an unchanged screen and never repaint.
        dirty_ = true;
    }
    if (news.resized) resize();
}

void TerminalFrontEnd::deliver(const TerminalInput& input, std::vector<InputEvent>& events) {
    switch (input.kind) {
        case TerminalInput::Kind::interrupt: throw platform::ProgramEnd{interruptStatus};
        case TerminalInput::Kind::suspend:
            tty_.suspend();
            renderer_.invalidate();
            resize();
            return;
        case TerminalInput::Kind::event: break;
        default: return;  // late answers to our queries
    }
    InputEvent e = input.event;
    const bool mouseEvent = e.kind == InputEvent::Kind::mouseMove || e.kind == InputEvent::Kind::mousePress ||
                            e.kind == InputEvent::Kind::mouseRelease;
    if (mouseEvent) {
        // Cells of the terminal to cells of the PC screen; the pointer cannot
        // leave the PC screen, as on the PC.
        if (!renderer_.fits()) return;
        // On a terminal 100 columns wide originColumn is 10, so column 11 becomes 1, while column
        // 5 gives -5 and is clamped to 1.
        e.column = std::clamp(e.column - renderer_.originColumn(), 1, platform::screenColumns);
        e.row = std::clamp(e.row - renderer_.originRow(), 1, platform::screenRows);
    }
    events.push_back(e);
}

void TerminalFrontEnd::collectInput(std::vector<InputEvent>& events) {
    takeSignals();
    bytes_.clear();
    tty_.read(bytes_);
    const Micros now = monotonicNow();
    if (!bytes_.empty()) decoder_.feed(bytes_, now, decoded_);
    // Expiring after the feed gives bytes that have just arrived the chance to complete a waiting
    // sequence before it is given up.
    decoder_.expire(now, decoded_);
    std::vector<TerminalInput> decoded;
    // Emptying decoded_ first means that if deliver throws on Ctrl-C, no input is left behind to
    // be delivered twice.
    decoded.swap(decoded_);
    for (const TerminalInput& input : decoded) deliver(input, events);
}

void TerminalFrontEnd::sleepUntil(Micros deadline) {
    const Micros now = monotonicNow();
    Micros wake = deadline;
    // Wakes in time for collectInput to expire a lone Escape; otherwise the key would wait for the
    // caller's deadline or more input.
    if (const auto escape = decoder_.deadline()) wake = std::min(wake, *escape);
    if (presented_.blinking()) wake = std::min(wake, platform::nextBlinkChange(now));
    if (wake <= now) return;
    tty_.waitUntil(wake);
}

Micros TerminalFrontEnd::monotonicNow() { return platform::monotonicMicros(); }

platform::WallClock TerminalFrontEnd::wallClock() { return platform::localWallClock(); }

}  // namespace terminal
