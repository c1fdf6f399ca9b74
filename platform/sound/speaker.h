// The loudspeaker through the machine's sound device.
#pragma once

#include <memory>
#include <string>

#include "platform/tones.h"

namespace platform {

// Opens the sound device. Without one, returns a silent sink and says why in
// `problem` (for one line on standard error once the display is restored).
std::unique_ptr<AudioSink> openSpeaker(std::string& problem);

}  // namespace platform
