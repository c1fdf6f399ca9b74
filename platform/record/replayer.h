// The replayer: a front-end that gives the program the answers of a recording
// in their order, shows what it draws on another front-end (a terminal, a
// window, or the headless one) and checks its screen against the recording's
// checksums. At real speed (or N times it) it waits on the showing front-end
// until each recorded moment comes; without a speed it runs as fast as the
// machine goes.
#pragma once

#include <optional>
#include <stdexcept>

#include "platform/frontend.h"
#include "platform/record/format.h"
#include "platform/tones.h"

namespace record {

// Ends a replay that cannot go on: the recording is cut or damaged there, or
// the program no longer does what it did when it was recorded.
struct ReplayStopped : std::runtime_error {
    explicit ReplayStopped(Outcome outcome) : std::runtime_error(outcome.text()), outcome(std::move(outcome)) {}
    Outcome outcome;
};

class Replayer final : public platform::FrontEnd, public platform::AudioSink {
public:
    // `speed` empty: as fast as possible, tones placed at recorded time since
    // the start. Otherwise the showing front-end's clock sets the pace.
    Replayer(Reader& reader, platform::FrontEnd& display, platform::AudioSink& audio, std::optional<double> speed);

    // After the program ended with `status`: checks it and the last screen
    // against the recording's end mark; throws ReplayStopped when they differ
    // or the recording has no end mark.
    void finish(int status);
    // The recording's time reached, since its first moment.
    Micros elapsed() const { return reader_.elapsed(); }
    // Whether the one watching ended the replay (closed the window, pressed Ctrl-C).
    bool stoppedByViewer() const { return stoppedByViewer_; }

    void present(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor) override;
    void collectInput(std::vector<InputEvent>& events) override;
    void sleepUntil(Micros deadline) override;
    Micros monotonicNow() override;
    WallClock wallClock() override;
    bool mouseAvailable() override;

    void startTone(double frequencyHz, Micros start, Micros lengthMicros) override;

private:
    const Entry* peek();
    Entry take(Entry::Kind kind, const char* call);
    [[noreturn]] void cut();
    [[noreturn]] void differs(const std::string& how);
    void endIfQuit();
    Micros shown(Micros recorded) const;
    void keepPace(Micros recorded);
    // Runs a call of the showing front-end, noting when it ends the replay.
    template <typename Call>
    void watched(Call call);

    Reader& reader_;
    platform::FrontEnd& display_;
    platform::AudioSink& audio_;
    std::optional<double> speed_;
    std::optional<Entry> ahead_;
    std::optional<Micros> firstRecorded_;
    Micros displayStart_ = 0;
    ShownScreen shown_;
    std::vector<InputEvent> ignored_;
    bool stoppedByViewer_ = false;
};

}  // namespace record
