// The recorder: a front-end between the platform and the real one that hands
// every answer on unchanged and writes it down, so that the run can be played
// again. Now and then it also writes a checksum of the screen shown, against
// which a replay proves that it still plays the same game.
#pragma once

#include "platform/frontend.h"
#include "platform/record/format.h"
#include "platform/tones.h"

namespace record {

class Recorder final : public platform::FrontEnd {
public:
    Recorder(platform::FrontEnd& inner, Writer& writer) : inner_(inner), writer_(writer) {}

    // Writes the end mark: the program's exit status and the last screen shown.
    void finish(int status);

    void present(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor) override;
    void collectInput(std::vector<InputEvent>& events) override;
    void sleepUntil(Micros deadline) override;
    Micros monotonicNow() override;
    WallClock wallClock() override;
    bool mouseAvailable() override;
    // Handed on: the files' keeping is the real front-end's (the browser's storage).
    std::string fileReplaced(const std::string& path) override;

private:
    // Runs a call of the real front-end; when it ends the program (a closed
    // window, a signal), writes that down before passing it on.
    template <typename Call>
    auto guarded(Call call) -> decltype(call());

    platform::FrontEnd& inner_;
    Writer& writer_;
    Micros lastTime_ = 0;
    std::optional<Micros> nextCheck_;
    ShownScreen shown_;
    std::vector<InputEvent> scratch_;
};

// Runs `program` through a recorder into `writer` and closes the recording:
// its end mark when the program ends, and whatever was recorded when the run
// stops otherwise (a crash of the front-end, a signal), before passing that
// on. Returns the exit status; `writeProblem` says why the file stopped short,
// or is empty.
int recordRun(void (*program)(), platform::FrontEnd& frontEnd, platform::AudioSink& audio, Writer& writer,
              std::string& writeProblem);

}  // namespace record
