// The speaker of a build without a sound library: every tone is silent.
#include "platform/sound/speaker.h"

namespace platform {

std::unique_ptr<AudioSink> openSpeaker(std::string& problem) {
    problem = "this build has no sound library";
    return std::make_unique<NullSink>();
}

}  // namespace platform
