// Every run in the page is recorded, as `--record` records a run elsewhere:
// through the same recorder, into a file of the page's memory (never the
// browser's storage, which recordings would fill). The page offers the file
// as a download, named as kept recordings are: while the program runs the
// recording so far, which replays up to its cut, and once it has ended the
// whole recording with its end mark.
#pragma once

#include "platform/frontend.h"
#include "platform/frontend_main.h"
#include "platform/tones.h"

namespace web {

// Where the page finds the recording.
inline constexpr const char* recordingPath = "/recording/run.varrec";

// Runs `program` on the front-end and the sound, recorded; without a
// recording when its file cannot be made. Returns the exit status.
int runRecorded(const Program& program, platform::FrontEnd& frontEnd, platform::AudioSink& audio);

}  // namespace web
