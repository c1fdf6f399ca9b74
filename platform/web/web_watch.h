// Watching a recording in the page: the same replayer as the programs'
// --replay, on the page's canvas and loudspeaker, paced by the page's
// controls (pause, 1x to 8x, from the start). The recording is a file of the
// page's memory; the replay runs on the data files it holds, in a folder of
// its own, so the browser's storage is neither read nor changed.
#pragma once

#include "platform/frontend.h"
#include "platform/frontend_main.h"
#include "platform/tones.h"

namespace web {

// Whether the page was opened to watch a recording.
bool watching();

// Replays the recording until the page is left: each time to its verdict,
// which the page shows, then again from the start when asked. A recording of
// the other program is handed to that program's page.
void watchRecording(const Program& program, platform::FrontEnd& display, platform::AudioSink& audio);

}  // namespace web
