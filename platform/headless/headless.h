// The headless front-end: a virtual clock, scripted input and recorded output,
// on which every test of the game and the viewer runs. Time moves only when
// the program sleeps or waits, plus a small cost per poll, so a one-minute
// game plays in milliseconds and always the same way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/tones.h"

namespace headless {

using platform::CellPosition;
using platform::InputEvent;
using platform::Micros;
using platform::Screen;
using platform::WallClock;

inline constexpr Micros seconds(double s) { return static_cast<Micros>(s * 1e6 + (s >= 0 ? 0.5 : -0.5)); }

struct ToneRecord {
    double frequencyHz;
    Micros start;  // virtual time since the run began
    Micros length;
};

// When a step of the script fires.
struct Trigger {
    enum class Kind { at, after, whenText };
    Kind kind = Kind::after;
    Micros time = 0;  // at: since the run began; after: since the previous step
    int row = 1;      // whenText: the text (code page 437) stands here
    int column = 1;
    std::string text;

    static Trigger atTime(Micros t) { return {Kind::at, t, 1, 1, {}}; }
    static Trigger afterDelay(Micros t) { return {Kind::after, t, 1, 1, {}}; }
    static Trigger whenText(int row, int column, std::string text) {
        return {Kind::whenText, 0, row, column, std::move(text)};
    }
};

struct Step {
    Trigger trigger;
    std::vector<InputEvent> events;
    bool stop = false;          // end the run here instead
    Micros wallClockShift = 0;  // the wall clock is set this much forward (back if negative)
};

// Thrown to end a run that the program itself does not end.
struct Stopped {
    std::string reason;
};

class HeadlessFrontEnd final : public platform::FrontEnd, public platform::AudioSink {
public:
    explicit HeadlessFrontEnd(WallClock start = {2026, 12, 16, seconds(10 * 3600)});

    // The script: steps fire one at a time, in order, each when its trigger holds.
    void add(Step step) { steps_.push_back(std::move(step)); }
    void add(Trigger trigger, std::vector<InputEvent> events) {
        add(Step{std::move(trigger), std::move(events), false});
    }
    void stopWhen(Trigger trigger) { add(Step{std::move(trigger), {}, true}); }

    // Called whenever the program takes in input, after the script; it may look
    // at the screen and inject() input or stop(), like a player at the keyboard.
    std::function<void(HeadlessFrontEnd&)> player;
    static constexpr Micros playerLookMicros = 10'000;
    void inject(const InputEvent& event) { injected_.push_back(event); }
    void inject(const std::vector<InputEvent>& events);
    [[noreturn]] void stop(const std::string& reason) { throw Stopped{reason}; }

    bool mouse = true;                // whether resetMouse finds a mouse
    Micros pollCost = 20;             // virtual time each poll takes
    Micros wakeLateness = 0;          // how late each sleep wakes, as a busy machine's timer
    Micros idleLimit = seconds(120);  // the run ends this long after the last step
    Micros timeLimit = seconds(6 * 3600);

    // What the program shows and plays.
    const Screen& screen() const { return screen_; }
    std::optional<CellPosition> mouseCursor() const { return mouseCursor_; }
    std::string textAt(int row, int column, int length) const;  // code page 437
    // The last tones played, at least the last toneLogSize of them; a
    // replay of a hostile recording may play millions.
    const std::vector<ToneRecord>& tones() const { return tones_; }
    // How many earlier tones were played but not kept.
    std::uint64_t tonesDropped() const { return tonesDropped_; }
    static constexpr std::size_t toneLogSize = 4096;
    Micros now() const { return now_; }
    // The wall clock: the start plus the virtual time, moved by the steps
    // that set it.
    WallClock clockNow() const;
    bool scriptDone() const { return next_ >= steps_.size(); }

    // FrontEnd
    void present(const Screen& screen, std::optional<CellPosition> mouseCursor) override;
    void collectInput(std::vector<InputEvent>& events) override;
    void sleepUntil(Micros deadline) override;
    Micros monotonicNow() override { return now_; }
    WallClock wallClock() override { return clockNow(); }
    bool mouseAvailable() override { return mouse; }

    // AudioSink
    void startTone(double frequencyHz, Micros start, Micros lengthMicros) override;

private:
    bool due(const Step& step) const;
    std::optional<Micros> nextTimedStep() const;
    void checkLimits();

    WallClock start_;
    Micros now_ = 0;
    Micros wallClockShift_ = 0;
    Micros lastStep_ = 0;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::vector<InputEvent> injected_;
    Screen screen_;
    std::uint64_t screenChanges_ = ~0ULL;
    std::optional<CellPosition> mouseCursor_;
    std::vector<ToneRecord> tones_;
    std::uint64_t tonesDropped_ = 0;
};

struct RunResult {
    std::optional<int> exitStatus;  // empty when the script stopped the run
    std::string stopReason;
    Micros elapsed = 0;
};

// Runs `program` on the front-end until it ends or the script stops it.
RunResult run(HeadlessFrontEnd& frontEnd, void (*program)());

// The screen as text rows in UTF-8 and runs of colours, for reports and test failures.
std::string describeScreen(const Screen& screen);
// `dropped`: how many tones before these were not kept.
std::string describeTones(const std::vector<ToneRecord>& tones, std::uint64_t dropped = 0);

// Input helpers for scripts.
InputEvent keyOf(const std::string& name);  // "ESC", "F1", "SHIFT", "ALT+X", a single character
std::vector<InputEvent> typed(const std::string& text);
std::vector<InputEvent> click(int button, int row, int column);  // press and release

}  // namespace headless
