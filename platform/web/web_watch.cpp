// The page's replay: a clock for the replayer that runs at the rate the
// page's controls ask (stopped while paused), the tones moved to the page's
// own time, and the verdict handed to the page.
#include "platform/web/web_watch.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/datafile.h"
#include "platform/record/command_line.h"
#include "platform/record/verdict.h"
#include "platform/web/boundary.h"

namespace {

using platform::Micros;

// The time into the run shown beside the controls, in recorded seconds.
double watchedSeconds = 0;

}  // namespace

// clang-format off
EM_JS(double, jsWatchRate, (), {
    return varmixWatch.rate();
});
EM_JS(int, jsWatchRestart, (), {
    return varmixWatch.takeRestart() ? 1 : 0;
});
EM_JS(int, jsWatchElsewhere, (const char* program), {
    return varmixWatch.elsewhere(UTF8ToString(program)) ? 1 : 0;
});
EM_JS(void, jsWatchStarted, (), {
    varmixWatch.started();
});
EM_JS(void, jsWatchEnded, (const char* verdict, const char* text, double score, int hasScore), {
    varmixWatch.ended(UTF8ToString(verdict), UTF8ToString(text), hasScore ? score : null);
});
// clang-format on

extern "C" {

EMSCRIPTEN_KEEPALIVE double varmixWatchSeconds() { return watchedSeconds; }

}  // extern "C"

namespace web {

namespace {

// The replayer's showing front-end and loudspeaker: the page's, on a clock
// that runs `rate` times real time from where it stood when the rate last
// changed.
class WatchPace final : public platform::FrontEnd, public platform::AudioSink {
public:
    WatchPace(platform::FrontEnd& display, platform::AudioSink& audio) : display_(display), audio_(audio) {}

    bool restarted() const { return restarted_; }

    void present(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor) override {
        display_.present(screen, mouseCursor);
    }
    // The page keeps its keys and mouse from the program while it watches.
    void collectInput(std::vector<platform::InputEvent>&) override { checkRestart(); }
    // Never less than a frame: the replay wakes at most once a frame, and
    // runs up to two frames ahead of the page's clock, which no one sees and
    // which lets its tones be started on time.
    void sleepUntil(Micros deadline) override {
        const Micros now = monotonicNow();
        if (deadline <= now) return;
        const Micros real = display_.monotonicNow();
        // Paused: wake now and then; the page's controls wake it at once.
        const Micros wait =
            rate_ > 0 ? std::max(frame, static_cast<Micros>(static_cast<double>(deadline - now) / rate_)) : 250000;
        display_.sleepUntil(real + wait);
        checkRestart();
    }
    // The replay's clock, a frame ahead of where the rate has taken it.
    Micros monotonicNow() override {
        checkRestart();
        const Micros real = display_.monotonicNow();
        const double rate = jsWatchRate();
        if (rate != rate_) {
            virtualAt_ = virtualNow(real);
            realAt_ = real;
            rate_ = rate;
        }
        const Micros now = virtualNow(real) + static_cast<Micros>(static_cast<double>(frame) * rate_);
        if (!firstVirtual_) firstVirtual_ = now;
        watchedSeconds = static_cast<double>(now - *firstVirtual_) / 1e6;
        return now;
    }
    platform::WallClock wallClock() override { return display_.wallClock(); }
    bool mouseAvailable() override { return true; }

    // A tone at the clock's `start` sounds when the page's clock gets there.
    void startTone(double frequencyHz, Micros start, Micros lengthMicros) override {
        if (rate_ <= 0) return;
        const Micros real = display_.monotonicNow();
        const Micros ahead = static_cast<Micros>(static_cast<double>(start - virtualNow(real)) / rate_);
        audio_.startTone(frequencyHz, real + ahead, static_cast<Micros>(static_cast<double>(lengthMicros) / rate_));
    }

private:
    static constexpr Micros frame = 16667;

    Micros virtualNow(Micros real) const {
        return virtualAt_ + static_cast<Micros>(static_cast<double>(real - realAt_) * rate_);
    }
    // From the start: the replay ends here, as a viewer ends it elsewhere.
    void checkRestart() {
        if (!jsWatchRestart()) return;
        restarted_ = true;
        throw platform::ProgramEnd{0};
    }

    platform::FrontEnd& display_;
    platform::AudioSink& audio_;
    double rate_ = 1;
    Micros virtualAt_ = 0;
    Micros realAt_ = 0;
    std::optional<Micros> firstVirtual_;
    bool restarted_ = false;
};

const char* verdictName(record::Verdict verdict) {
    switch (verdict) {
        case record::Verdict::whole: return "whole";
        case record::Verdict::differs: return "differs";
        case record::Verdict::cutShort: return "cut-short";
        case record::Verdict::stopped: return "stopped";
        case record::Verdict::damaged: return "damaged";
        case record::Verdict::notRecording: return "not-recording";
        case record::Verdict::newerFormat: return "newer-format";
        case record::Verdict::otherProgram: return "other-program";
        case record::Verdict::cannotReplay: return "cannot-replay";
    }
    return "cannot-replay";
}

// Until the page asks for the replay from the start.
void waitForRestart(platform::FrontEnd& display) {
    while (!jsWatchRestart()) display.sleepUntil(display.monotonicNow() + 1000000);
}

}  // namespace

bool watching() {
    struct stat info {};
    return ::stat(boundary::path::watched, &info) == 0;
}

void watchRecording(const Program& program, platform::FrontEnd& display, platform::AudioSink& audio) {
    // A recording that cannot be read is told as one with nothing in it.
    const std::string bytes = platform::readFile(boundary::path::watched).value_or("");
    for (;;) {
        watchedSeconds = 0;
        record::ReplayResult result;
        std::optional<record::Reader> reader = record::Reader::parse(bytes, result);
        bool restarted = false;
        if (reader) {
            if (reader->header().program != program.name && jsWatchElsewhere(reader->header().program.c_str())) return;
            if (const auto unfit = record::unfitFor(program, reader->header())) {
                static_cast<record::Outcome&>(result) = *unfit;
            } else {
                jsWatchStarted();
                WatchPace pace(display, audio);
                result = record::replayInMemory(program, *reader, pace, pace, 1.0);
                restarted = pace.restarted();
            }
        }
        if (!restarted) {
            // The time beside the controls ends where the verdict says the
            // run ended: the recorded time played, not the page's clock, which
            // ran on while the replay found a cut.
            watchedSeconds = static_cast<double>(result.elapsed) / 1e6;
            const bool scored = result.verdict == record::Verdict::whole && result.score.has_value();
            jsWatchEnded(verdictName(result.verdict), result.text().c_str(),
                         scored ? static_cast<double>(*result.score) : 0, scored ? 1 : 0);
            try {
                waitForRestart(display);
            } catch (const platform::ProgramEnd&) {
                return;
            }
        }
    }
}

}  // namespace web
