// The web front-end: the PC text screen on a 640 x 400 canvas, keys and the
// mouse from the page's events, the data files in the browser's storage and
// the loudspeaker through Web Audio. The program's loop blocks as it does
// everywhere else; each sleep hands the browser back its page until input
// arrives or the deadline passes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/frontend_main.h"
#include "platform/window/psf.h"
#include "platform/window/raster.h"

namespace web {

class WebFrontEnd final : public platform::FrontEnd {
public:
    explicit WebFrontEnd(window::ConsoleFont font);

    void present(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor) override;
    void collectInput(std::vector<platform::InputEvent>& events) override;
    void sleepUntil(platform::Micros deadline) override;
    platform::Micros monotonicNow() override;
    platform::WallClock wallClock() override;
    bool mouseAvailable() override { return true; }
    std::string fileReplaced(const std::string& path) override;

private:
    window::ConsoleFont font_;
    window::Picture picture_;
    std::vector<std::uint8_t> rgba_;  // the changed part of the picture, as the canvas takes it

    std::optional<platform::CellPosition> pointerCell_;  // the last cell the page's pointer went to
    std::optional<platform::CellPosition> shownCursor_;  // the mouse cursor as last presented
};

// The data files of a first visit, which the build puts in the program's
// memory. The page's files are named in boundary.txt.
inline constexpr const char* defaultsFolder = "/defaults";

// Runs `program` on the page, recorded (web_recording.h), and tells the page
// how it ended; returns the exit status. A page opened to watch a recording
// replays it instead (web_watch.h).
int runInBrowser(const Program& program);

}  // namespace web
