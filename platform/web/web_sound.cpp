// The page's audio output calls varmixAudioRender on the same thread as the
// program, whenever the program sleeps; the synthesiser is shared without a
// lock because the two never run at once.
#include "platform/web/web_sound.h"

#include <emscripten.h>

#include <memory>
#include <vector>

#include "platform/sound/synth.h"

namespace {

std::unique_ptr<platform::ToneSynth> synth;
std::vector<float> samples;

}  // namespace

// clang-format off
EM_JS(void, jsToneStarted, (), {
    varmixPage.toneStarted();
});
// clang-format on

extern "C" {

// The page's audio output started at `sampleRate`, asking for up to `frames`
// samples a time.
EMSCRIPTEN_KEEPALIVE void varmixAudioStart(int sampleRate, int frames) {
    // A new tone lands two buffers and 10 ms after the samples already
    // rendered: the output asks for a buffer ahead of the one it plays.
    const std::int64_t lead = 2LL * frames + sampleRate / 100;
    synth = std::make_unique<platform::ToneSynth>(platform::SynthTiming{sampleRate, lead, 2 * lead + frames});
    samples.assign(static_cast<std::size_t>(frames), 0.0f);
}

// Renders the next `frames` samples; returns where they are.
EMSCRIPTEN_KEEPALIVE float* varmixAudioRender(int frames) {
    if (frames < 0 || static_cast<std::size_t>(frames) > samples.size()) return nullptr;
    if (synth) synth->render(samples.data(), static_cast<std::size_t>(frames));
    return samples.data();
}

// No tone sounding or waiting.
EMSCRIPTEN_KEEPALIVE int varmixAudioIdle() { return !synth || synth->idle(); }
}

namespace web {

void WebSpeaker::startTone(double frequencyHz, platform::Micros start, platform::Micros lengthMicros) {
    if (!synth) return;
    synth->add({frequencyHz, start, lengthMicros});
    jsToneStarted();
}

}  // namespace web
