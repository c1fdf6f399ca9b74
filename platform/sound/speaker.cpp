// Placeholder until the sound device lands: every tone is silent.
#include "platform/sound/speaker.h"

namespace platform {

std::unique_ptr<AudioSink> openSpeaker(std::string& problem) {
    problem = "sound is not built into this version";
    return std::make_unique<NullSink>();
}

}  // namespace platform
