// Plays the game's three tunes through the speaker in real time: the zap
// sweep, the end tune and the bonus jingle, with a little silence between,
// by playTone on the platform and a front-end that sleeps on the real clock.
// Prints the speaker's problem line, if any, on standard output; with a file
// name, also writes there each tone as the platform started it (frequency,
// start and length in microseconds), to set beside the recording.
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/sound/speaker.h"
#include "tones.h"

namespace {
class RealTimeFrontEnd final : public platform::FrontEnd {
public:
    void present(const platform::Screen&, std::optional<platform::CellPosition>) override {}
    void collectInput(std::vector<platform::InputEvent>&) override {}
    void sleepUntil(platform::Micros deadline) override {
        std::this_thread::sleep_until(epoch_ + std::chrono::microseconds(deadline));
    }
    platform::Micros monotonicNow() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - epoch_).count();
    }
    platform::WallClock wallClock() override { return {}; }
    bool mouseAvailable() override { return false; }

private:
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

// Passes the tones on to the speaker and notes them.
class ToneLog final : public platform::AudioSink {
public:
    ToneLog(platform::AudioSink& speaker, std::FILE* file) : speaker_(speaker), file_(file) {}
    void startTone(double frequencyHz, platform::Micros start, platform::Micros lengthMicros) override {
        speaker_.startTone(frequencyHz, start, lengthMicros);
        if (file_ != nullptr)
            std::fprintf(file_, "%g %lld %lld\n", frequencyHz, static_cast<long long>(start),
                         static_cast<long long>(lengthMicros));
    }

private:
    platform::AudioSink& speaker_;
    std::FILE* file_;
};

void play(const std::vector<soundcheck::Note>& notes) {
    for (const auto& n : notes) playTone(n.frequencyHz, n.ticks);
}

void program() {
    play(soundcheck::zapSweep());
    speedDelay(12'000);  // 0.3 s
    play(soundcheck::endTune());
    speedDelay(12'000);
    play(soundcheck::bonusJingle());
}
}  // namespace

int main(int argc, char** argv) {
    std::string problem;
    auto speaker = platform::openSpeaker(problem);
    if (!problem.empty()) std::printf("%s\n", problem.c_str());
    std::FILE* file = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
    ToneLog log(*speaker, file);
    RealTimeFrontEnd frontEnd;
    const int status = platform::runProgram(frontEnd, log, program);
    speaker.reset();
    if (file != nullptr) std::fclose(file);
    return status;
}
