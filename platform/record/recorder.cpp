// The recorder: every answer written down in the order the program got it.
#include "platform/record/recorder.h"

#include "platform/runtime.h"

namespace record {

// Passes calls through to the inner front-end and writes its answers to the Writer in call order,
// the order in which a replay must take them. The inner calls run inside guarded(), so a
// ProgramEnd leaves a quit entry where the answer would have stood, then travels on. recordRun()
// drives the whole: the run, the end mark, then the closing of the file.
template <typename Call>
auto Recorder::guarded(Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const platform::ProgramEnd& end) {
        Entry e;
        e.kind = Entry::Kind::quit;
        e.value = end.status;
        writer_.add(e);
        throw;
    }
}

void Recorder::present(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor) {
    guarded([&] { inner_.present(screen, mouseCursor); });
    // Updated at every present, not just at checks, because finish() writes the last screen's
    // checksum.
    shown_.checksum(screen, mouseCursor);
    // A check goes with the first screen shown after each interval of the
    // program's time; the replay checks at the same present call.
    if (nextCheck_ && lastTime_ < *nextCheck_) return;
    Entry e;
    e.kind = Entry::Kind::check;
    e.check = shown_.last();
    writer_.add(e);
    writer_.flush();
    // Counted from this check, not on a fixed grid: after one at 1,300,000 the next comes with the
    // first present at 2,300,000 or later.
    nextCheck_ = lastTime_ + checkInterval;
}

void Recorder::collectInput(std::vector<InputEvent>& events) {
    // The caller's list may already hold earlier events, so the inner front-end fills an empty one
    // and only the new events are recorded.
    scratch_.clear();
    guarded([&] { inner_.collectInput(scratch_); });
    Entry e;
    e.kind = Entry::Kind::input;
    e.events = scratch_;
    writer_.add(e);
    events.insert(events.end(), scratch_.begin(), scratch_.end());
}

void Recorder::sleepUntil(Micros deadline) {
    guarded([&] { inner_.sleepUntil(deadline); });
}

Micros Recorder::monotonicNow() {
    Entry e;
    e.kind = Entry::Kind::now;
    e.time = guarded([&] { return inner_.monotonicNow(); });
    writer_.add(e);
    lastTime_ = e.time;
    return e.time;
}

WallClock Recorder::wallClock() {
    Entry e;
    e.kind = Entry::Kind::wallClock;
    e.clock = guarded([&] { return inner_.wallClock(); });
    writer_.add(e);
    return e.clock;
}

bool Recorder::mouseAvailable() {
    Entry e;
    e.kind = Entry::Kind::mouse;
    e.flag = guarded([&] { return inner_.mouseAvailable(); });
    writer_.add(e);
    return e.flag;
}

std::string Recorder::fileReplaced(const std::string& path) {
    return guarded([&] { return inner_.fileReplaced(path); });
}

void Recorder::finish(int status) {
    Entry e;
    e.kind = Entry::Kind::end;
    e.value = status;
    e.check = shown_.last();
    writer_.add(e);
}

int recordRun(void (*program)(), platform::FrontEnd& frontEnd, platform::AudioSink& audio, Writer& writer,
              std::string& writeProblem) {
    Recorder recorder(frontEnd, writer);
    int status = 0;
    try {
        status = platform::runProgram(recorder, audio, program);
    } catch (...) {
        // Whatever stopped the run, what was recorded stays readable.
        writer.finish();
        throw;
    }
    // Reached only when the run returned; the end mark must go in before the writer closes the
    // stream.
    recorder.finish(status);
    writeProblem = writer.finish();
    return status;
}

}  // namespace record
