// The headless front-end: virtual clock, script and recording.
#include "platform/headless/headless.h"

#include <cstdio>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/runtime.h"

namespace headless {

using Kind = InputEvent::Kind;

// Runs a program without a display, on a virtual clock that polling and sleeping advance, so waits
// take no real time. The platform hands each screen to present, then calls collectInput, which
// fires a due script step, lets the player act and delivers injected events; sleepUntil jumps the
// clock to the next moment of interest. checkLimits ends a run by throwing Stopped, which run
// turns into a result. The remaining functions build input events and describe screens and tones
// as text.
HeadlessFrontEnd::HeadlessFrontEnd(WallClock start) : start_(start) {}

// Script shifts change the date and time of day but not now_, so delays and triggers keep their
// timing.
WallClock HeadlessFrontEnd::clockNow() const { return platform::advanced(start_, now_ + wallClockShift_); }

// Column counts from 1; a 0 would wrap to a huge offset and make substr throw, so callers check
// the range first.
std::string HeadlessFrontEnd::textAt(int row, int column, int length) const {
    return screen_.rowText(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
}

void HeadlessFrontEnd::inject(const std::vector<InputEvent>& events) {
    injected_.insert(injected_.end(), events.begin(), events.end());
}

void HeadlessFrontEnd::present(const Screen& screen, std::optional<CellPosition> mouseCursor) {
    // Called before every poll, so the screen is copied only when its change count moved; the
    // cursor is cheap and taken each time.
    if (screen.changes() != screenChanges_) {
        screen_ = screen;
        screenChanges_ = screen.changes();
    }
    mouseCursor_ = mouseCursor;
}

bool HeadlessFrontEnd::due(const Step& step) const {
    const Trigger& t = step.trigger;
    switch (t.kind) {
        case Trigger::Kind::at: return now_ >= t.time;
        case Trigger::Kind::after: return now_ >= lastStep_ + t.time;
        case Trigger::Kind::whenText: {
            const int length = static_cast<int>(t.text.size());
            // The text must fit in its row: 5 characters at column 76 end at 80, while at 77 the
            // step never comes due.
            if (t.row < 1 || t.row > 25 || t.column < 1 || t.column + length - 1 > 80) return false;
            return textAt(t.row, t.column, length) == t.text;
        }
    }
    return false;
}

// The time at which the next step comes due, for sleepUntil to wake at; a step waiting for text
// has none, since the screen decides.
std::optional<Micros> HeadlessFrontEnd::nextTimedStep() const {
    if (next_ >= steps_.size()) return std::nullopt;
    const Trigger& t = steps_[next_].trigger;
    if (t.kind == Trigger::Kind::at) return t.time;
    if (t.kind == Trigger::Kind::after) return lastStep_ + t.time;
    return std::nullopt;
}

void HeadlessFrontEnd::checkLimits() {
    if (now_ >= timeLimit) throw Stopped{"time limit"};
    // The idle limit counts from the last step fired. A player may still act after the script, so
    // with one only the time limit applies.
    if (scriptDone() && !player && now_ - lastStep_ >= idleLimit) throw Stopped{"script ended"};
}

// One step at most per poll, so a step that waits for a text sees the screen
// that the previous step's input led to.
void HeadlessFrontEnd::collectInput(std::vector<InputEvent>& events) {
    // Polling costs virtual time, so a program that loops without sleeping still moves towards the
    // limits.
    now_ += pollCost;
    checkLimits();
    if (next_ < steps_.size() && due(steps_[next_])) {
        const Step& step = steps_[next_++];
        // Set to the actual firing time, not the trigger's, so a step that fires late also
        // postpones an "after" step behind it.
        lastStep_ = now_;
        if (step.stop) throw Stopped{"stopped by the script"};
        wallClockShift_ += step.wallClockShift;
        events.insert(events.end(), step.events.begin(), step.events.end());
    }
    // Runs before the injected events are handed over, so input the player injects arrives in this
    // same poll, behind the step's events.
    if (player) player(*this);
    events.insert(events.end(), injected_.begin(), injected_.end());
    injected_.clear();
}

void HeadlessFrontEnd::sleepUntil(Micros deadline) {
    // Input is already waiting, so return without moving the clock and let the next poll deliver
    // it.
    if (!injected_.empty()) return;
    Micros until = deadline;
    if (auto timed = nextTimedStep(); timed && *timed < until) until = *timed;
    // A player may act at any moment, as a person would: look every 10 ms.
    if (player && until > now_ + playerLookMicros) until = now_ + playerLookMicros;
    // The awaited text is already shown: no time passes, and the next poll fires the step.
    if (next_ < steps_.size() && steps_[next_].trigger.kind == Trigger::Kind::whenText && due(steps_[next_]))
        until = now_;
    // Lateness is added only to a real wait; a deadline in the past leaves the clock alone.
    if (until > now_) now_ = until + wakeLateness;
    // Keeps a long sleep from overshooting the end: with the last step at 2 s and a limit of 5 s,
    // a sleep until 60 s stops at 7 s, where checkLimits throws.
    if (scriptDone() && !player && now_ > lastStep_ + idleLimit) now_ = lastStep_ + idleLimit;
    if (now_ > timeLimit) now_ = timeLimit;
    checkLimits();
}

void HeadlessFrontEnd::startTone(double frequencyHz, Micros start, Micros lengthMicros) {
    // Drops the older half at once instead of one tone per call, so the newest toneLogSize tones
    // are always kept. With a size of 100, the 201st tone leaves 101 in the log and 100 counted as
    // dropped.
    if (tones_.size() >= 2 * toneLogSize) {
        tones_.erase(tones_.begin(), tones_.begin() + toneLogSize);
        tonesDropped_ += toneLogSize;
    }
    tones_.push_back({frequencyHz, start, lengthMicros});
}

RunResult run(HeadlessFrontEnd& frontEnd, void (*program)()) {
    RunResult result;
    try {
        result.exitStatus = platform::runProgram(frontEnd, frontEnd, program);
    } catch (const Stopped& stopped) {
        // exitStatus keeps its initial value here; stopReason tells that the run was cut short.
        result.stopReason = stopped.reason;
    }
    result.elapsed = frontEnd.now();
    return result;
}

std::string describeScreen(const Screen& screen) {
    std::string out;
    char label[48];
    for (int row = 1; row <= 25; ++row) {
        std::snprintf(label, sizeof label, "%02d|", row);
        out += label;
        out += platform::cp437ToUtf8(screen.rowText(row));
        out += "|\n";
    }
    out += "colours (columns: foreground/background, * blinking):\n";
    for (int row = 1; row <= 25; ++row) {
        std::snprintf(label, sizeof label, "%02d", row);
        out += label;
        int from = 1;
        // Column 81 lies past the row and only closes the last run; the test for 80 comes first,
        // so it is never read. Ten cells of 7/0 followed by blinking 15/1 give " 1-10:7/0
        // 11-80:15/1*".
        for (int column = 2; column <= 81; ++column) {
            const auto& a = screen.cell(row, from);
            const bool same = column <= 80 && screen.cell(row, column).foreground == a.foreground &&
                              screen.cell(row, column).background == a.background &&
                              screen.cell(row, column).blink == a.blink;
            if (same) continue;
            std::snprintf(label, sizeof label, " %d-%d:%d/%d%s", from, column - 1, a.foreground, a.background,
                          a.blink ? "*" : "");
            out += label;
            from = column;
        }
        out += "\n";
    }
    return out;
}

std::string describeTones(const std::vector<ToneRecord>& tones, std::uint64_t dropped) {
    std::string out;
    char line[96];
    if (dropped > 0) {
        std::snprintf(line, sizeof line, "(%llu earlier tones not kept)\n", static_cast<unsigned long long>(dropped));
        out += line;
    }
    for (const ToneRecord& t : tones) {
        // Times are kept in microseconds and printed in seconds: 1500000 becomes 1.5000.
        std::snprintf(line, sizeof line, "%.0f Hz at %.4f s for %.4f s\n", t.frequencyHz, t.start / 1e6,
                      t.length / 1e6);
        out += line;
    }
    return out;
}

InputEvent keyOf(const std::string& name) {
    using platform::SpecialKey;
    // A character of -1 marks a special key; in the other rows the special value is a filler that
    // is not read.
    struct Named {
        const char* name;
        int character;
        SpecialKey special;
    };
    // clang-format off
    static const Named names[] = {
        {"ESC", 27, SpecialKey::up},       {"ENTER", 13, SpecialKey::up},   {"SPACE", 32, SpecialKey::up},
        {"TAB", 9, SpecialKey::up},        {"BACKSPACE", 8, SpecialKey::up},
        {"UP", -1, SpecialKey::up},        {"DOWN", -1, SpecialKey::down},  {"LEFT", -1, SpecialKey::left},
        {"RIGHT", -1, SpecialKey::right},  {"HOME", -1, SpecialKey::home},  {"END", -1, SpecialKey::end},
        {"PGUP", -1, SpecialKey::pageUp},  {"PGDN", -1, SpecialKey::pageDown},
        {"INS", -1, SpecialKey::insert},   {"DEL", -1, SpecialKey::del},
        {"F1", -1, SpecialKey::f1},        {"F2", -1, SpecialKey::f2},      {"F3", -1, SpecialKey::f3},
        {"F4", -1, SpecialKey::f4},        {"F5", -1, SpecialKey::f5},      {"F6", -1, SpecialKey::f6},
        {"F7", -1, SpecialKey::f7},        {"F8", -1, SpecialKey::f8},      {"F9", -1, SpecialKey::f9},
        {"F10", -1, SpecialKey::f10},      {"F11", -1, SpecialKey::f11},    {"F12", -1, SpecialKey::f12},
    };
    // clang-format on
    for (const Named& n : names)
        if (name == n.name)
            return n.character >= 0 ? InputEvent::key(static_cast<std::uint8_t>(n.character))
                                    : InputEvent::specialKey(n.special);
    if (name == "SHIFT" || name == "CTRL" || name == "ALT") return platform::pressOnly();
    // Needs its own case: TAB is a character in the table, so the prefix loop below would not
    // accept it.
    if (name == "SHIFT+TAB") return InputEvent::specialKey(SpecialKey::backTab);
    // A cursor, editing or function key with a modifier held: "CTRL+F1".
    for (const auto& [prefix, held] : {std::pair{"SHIFT+", platform::KeyHeld::shift},
                                       {"CTRL+", platform::KeyHeld::ctrl},
                                       {"ALT+", platform::KeyHeld::alt}}) {
        const std::string start = prefix;
        // Skips a single character after the prefix, leaving "ALT+A" to the branch below.
        // "CTRL+F1" goes on, and "F1" is looked up by recursion.
        if (name.size() <= start.size() + 1 || name.rfind(start, 0) != 0) continue;
        const InputEvent key = keyOf(name.substr(start.size()));
        if (key.kind == Kind::special) return InputEvent::specialKey(key.special, held);
    }
    if (name.size() == 5 && name.rfind("ALT+", 0) == 0) {
        InputEvent e;
        e.kind = Kind::alt;
        e.character = static_cast<std::uint8_t>(name[4]);
        return e;
    }
    if (name.size() == 1) return typed(name).front();
    throw std::invalid_argument("unknown key: " + name);
}

// Letters as typed on a keyboard whose Caps Lock is off: a small letter is the
// key alone, a capital is the key with Shift.
std::vector<InputEvent> typed(const std::string& text) {
    std::vector<InputEvent> events;
    for (char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        // Stays unknown for digits and signs, where the character alone does not settle whether
        // Shift was held.
        platform::Shift shift = platform::Shift::unknown;
        if (c >= 'a' && c <= 'z') shift = platform::Shift::off;
        if (c >= 'A' && c <= 'Z') shift = platform::Shift::on;
        events.push_back(InputEvent::key(c, shift));
    }
    return events;
}

// Row comes before column here but after it in InputEvent::mouse, hence the swapped arguments.
std::vector<InputEvent> click(int button, int row, int column) {
    return {InputEvent::mouse(Kind::mousePress, button, column, row),
            InputEvent::mouse(Kind::mouseRelease, button, column, row)};
}

}  // namespace headless
