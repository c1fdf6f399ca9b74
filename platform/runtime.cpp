// The running program's console: input taken in on every poll and wait, the
// one sleep through which all waiting goes, and the way out.
#include "platform/runtime.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace platform {

namespace {
Runtime* current = nullptr;

void apply(Runtime& rt, const InputEvent& e) {
    auto type = [&](std::string text, Shift shift) {
        ++rt.keyPresses;
        if (rt.typeAhead.size() < typeAheadSize) rt.typeAhead.push_back({std::move(text), shift});
    };
    switch (e.kind) {
        case InputEvent::Kind::character: type(std::string(1, static_cast<char>(e.character)), e.shift); break;
        case InputEvent::Kind::special: type(extendedKey(scanCode(e.special, e.held)), Shift::unknown); break;
        case InputEvent::Kind::alt:
            if (const int code = altScanCode(static_cast<char>(e.character)); code != 0)
                type(extendedKey(code), Shift::unknown);
            else
                ++rt.keyPresses;
            break;
        case InputEvent::Kind::modifier: ++rt.keyPresses; break;
        case InputEvent::Kind::mouseMove: rt.mouse.pointerAt(e.column, e.row); break;
        case InputEvent::Kind::mousePress:
            rt.mouse.pointerAt(e.column, e.row);
            rt.mouse.pressed(e.button);
            break;
        case InputEvent::Kind::mouseRelease:
            rt.mouse.pointerAt(e.column, e.row);
            rt.mouse.released(e.button);
            break;
    }
}

std::optional<CellPosition> mouseCursorCell(const Runtime& rt) {
    if (!rt.mouse.cursorShown()) return std::nullopt;
    return CellPosition{rt.mouse.row(), rt.mouse.column()};
}
}  // namespace

Runtime& runtime() { return *current; }

WallClock programClock() {
    Runtime& rt = *current;
    rt.clockRead = true;
    return advanced(rt.startWallClock, rt.frontEnd->monotonicNow() - rt.startMonotonic);
}

void pump() {
    Runtime& rt = *current;
    rt.frontEnd->present(rt.screen, mouseCursorCell(rt));
    rt.events.clear();
    rt.frontEnd->collectInput(rt.events);
    for (const InputEvent& e : rt.events) apply(rt, e);
}

Micros waitUntil(Micros deadline, bool stopOnKey) {
    Runtime& rt = *current;
    rt.emptyPolls = 0;
    const std::uint64_t presses = rt.keyPresses;
    Micros late = 0;
    pump();
    for (;;) {
        if (stopOnKey && rt.keyPresses != presses) return 0;
        if (rt.frontEnd->monotonicNow() >= deadline) return late;
        rt.frontEnd->sleepUntil(deadline);
        late = std::max<Micros>(0, rt.frontEnd->monotonicNow() - deadline);
        pump();
    }
}

// A loop of polls that find nothing would spin: every few, sleep until
// something the program could see may have changed. Input wakes the
// front-end; the time of day changes only at a tick or when the time text's
// rounded second turns, and only a loop that reads it needs that wake.
void notePoll() {
    Runtime& rt = *current;
    if (++rt.emptyPolls < 4) return;
    rt.emptyPolls = 0;
    const Micros now = rt.frontEnd->monotonicNow();
    // A clock near its end (a replayed recording may claim any time) sleeps
    // until its end rather than past it.
    const auto after = [now](Micros wait) {
        return now > std::numeric_limits<Micros>::max() - wait ? std::numeric_limits<Micros>::max() : now + wait;
    };
    Micros deadline = after(idleSleepMicros);
    if (rt.clockRead) {
        const WallClock clock = advanced(rt.startWallClock, now - rt.startMonotonic);
        deadline = after(untilClockChange(clock.sinceMidnight));
    }
    rt.clockRead = false;
    rt.frontEnd->sleepUntil(deadline);
    pump();
}

int runProgram(FrontEnd& frontEnd, AudioSink& audio, void (*program)()) {
    auto rt = std::make_unique<Runtime>();
    rt->frontEnd = &frontEnd;
    rt->audio = &audio;
    Runtime* outer = current;
    current = rt.get();
    struct Restore {
        Runtime* outer;
        ~Restore() { current = outer; }
    } restore{outer};
    int status = 0;
    try {
        // A replay whose recording ends the run at once ends it here.
        rt->startMonotonic = frontEnd.monotonicNow();
        rt->startWallClock = frontEnd.wallClock();
        program();
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    // The program has ended: a front-end that ends it once more (a replay of
    // a damaged recording that holds two ends) changes nothing.
    try {
        frontEnd.present(rt->screen, mouseCursorCell(*rt));
    } catch (const ProgramEnd&) {
    }
    return status;
}

}  // namespace platform
