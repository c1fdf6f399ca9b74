// The page's recording: the run's recorder and writer, and the call the page
// makes before it reads the file for a download.
#include "platform/web/web_recording.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "platform/record/recorder.h"
#include "platform/record/start.h"
#include "platform/runtime.h"

namespace {
// The writer of the running program's recording, while it is open.
record::Writer* openWriter = nullptr;
}  // namespace

// clang-format off
EM_JS(void, jsRecordingNamed, (const char* path, const char* name), {
    varmixPage.recordingNamed(UTF8ToString(path), UTF8ToString(name));
});
// clang-format on

extern "C" {

// The page asks before it reads the recording: what has been recorded so far
// goes to the file, readable up to here; the recording goes on after it.
EMSCRIPTEN_KEEPALIVE void varmixRecordingFlush() {
    if (openWriter != nullptr) openWriter->flush();
}

}  // extern "C"

namespace web {

int runRecorded(const Program& program, platform::FrontEnd& frontEnd, platform::AudioSink& audio) {
    // The header reads the data files in the current folder, as on every
    // other front-end: the page's copy of the browser's storage.
    const record::Header header = record::headerFor(program);
    const std::string stem = record::keptStem(program.name, header.started);
    ::mkdir("/recording", 0755);
    std::string problem;
    std::unique_ptr<record::Writer> writer = record::Writer::create(recordingPath, false, header, problem);
    if (!writer) {
        std::fprintf(stderr, "%s: not recorded: %s\n", program.name, problem.c_str());
        return platform::runProgram(frontEnd, audio, program.run);
    }
    openWriter = writer.get();
    struct Closed {
        ~Closed() { openWriter = nullptr; }
    } closed;
    jsRecordingNamed(recordingPath, record::unfinishedName(stem).c_str());
    std::string failed;
    const int status = record::recordRun(program.run, frontEnd, audio, *writer, failed);
    if (!failed.empty())
        std::fprintf(stderr, "%s: the recording stopped early (%s); it replays up to there\n", program.name,
                     failed.c_str());
    const std::optional<std::int64_t> score =
        program.score != nullptr ? std::optional<std::int64_t>(program.score()) : std::nullopt;
    jsRecordingNamed(recordingPath, (record::scoredStem(stem, score) + ".varrec").c_str());
    return status;
}

}  // namespace web
