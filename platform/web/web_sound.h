// The loudspeaker in the browser: the same synthesiser as the sound device,
// rendered into Web Audio by the page as the audio output asks for samples.
#pragma once

#include "platform/tones.h"

namespace web {

class WebSpeaker final : public platform::AudioSink {
public:
    // Tones are heard only once the page's audio runs (after the player's
    // first key or click); until then they are left out.
    void startTone(double frequencyHz, platform::Micros start, platform::Micros lengthMicros) override;
};

}  // namespace web
