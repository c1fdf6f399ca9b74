// The web front-end through emscripten: EM_JS calls into the page's scripts
// (site/page.js and its parts), which own the canvas, the event queue and
// the storage. What the two sides pass each other is in boundary.txt.
#include "platform/web/web_frontend.h"

#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/datafile.h"
#include "platform/display.h"
#include "platform/hostclock.h"
#include "platform/runtime.h"
#include "platform/web/boundary.h"
#include "platform/web/keymap.h"
#include "platform/web/web_recording.h"
#include "platform/web/web_sound.h"
#include "platform/web/web_watch.h"

namespace {

// Room for one input event from the page: its kind, then fields by kind.
constexpr int eventFields = 64;

}  // namespace

// clang-format off
EM_JS(void, jsDraw, (const std::uint8_t* rgba, int x, int y, int width, int height), {
    varmixPage.draw(rgba, x, y, width, height);
});
EM_JS(int, jsTakeEvent, (int* fields, int count), {
    return varmixPage.takeEvent(fields, count);
});
EM_ASYNC_JS(void, jsSleep, (double millis), {
    await varmixPage.sleep(millis);
});
EM_ASYNC_JS(int, jsKeepFiles, (), {
    return await varmixPage.keepFiles();
});
EM_JS(void, jsProgram, (int usesMouse), {
    varmixPage.describeProgram({usesMouse: usesMouse !== 0});
});
EM_JS(void, jsMouseCursor, (int column, int row), {
    varmixPage.mouseCursorAt(column, row);
});
EM_JS(void, jsEnded, (int status, const char* problem), {
    varmixPage.ended(status, UTF8ToString(problem));
});
// clang-format on

namespace web {

using platform::CellPosition;
using platform::InputEvent;
using platform::Micros;

WebFrontEnd::WebFrontEnd(window::ConsoleFont font)
    : font_(std::move(font)), rgba_(static_cast<std::size_t>(window::pictureWidth) * window::pictureHeight * 4) {}

void WebFrontEnd::present(const platform::Screen& screen, std::optional<CellPosition> mouseCursor) {
    // The program may place its mouse cursor itself: the page's touchpad
    // goes on from there, and a move back to the pointer's last cell counts.
    if (mouseCursor && mouseCursor != shownCursor_) {
        jsMouseCursor(mouseCursor->column, mouseCursor->row);
        pointerCell_ = mouseCursor;
    }
    shownCursor_ = mouseCursor;
    const window::Rect area = picture_.update(screen, font_, mouseCursor, platform::blinkShown(monotonicNow()));
    if (area.width == 0) return;
    // 0xAARRGGBB to the canvas's bytes R, G, B, A.
    std::uint8_t* out = rgba_.data();
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const std::uint32_t pixel = picture_.at(x, y);
            *out++ = static_cast<std::uint8_t>(pixel >> 16);
            *out++ = static_cast<std::uint8_t>(pixel >> 8);
            *out++ = static_cast<std::uint8_t>(pixel);
            *out++ = 255;
        }
    jsDraw(rgba_.data(), area.x, area.y, area.width, area.height);
}

void WebFrontEnd::collectInput(std::vector<InputEvent>& events) {
    namespace event = boundary::event;
    namespace keyFlag = boundary::keyFlag;
    int fields[eventFields];
    for (;;) {
        const int kind = jsTakeEvent(fields, eventFields);
        if (kind == event::none) return;
        if (kind == event::key) {
            using boundary::keyField::text;
            BrowserKey key;
            const int flags = fields[boundary::keyField::flags];
            const int keyLength = std::clamp(fields[boundary::keyField::keyLength], 0, eventFields - text);
            const int codeLength =
                std::clamp(fields[boundary::keyField::codeLength], 0, eventFields - text - keyLength);
            for (int i = 0; i < keyLength; ++i) key.key.push_back(static_cast<char32_t>(fields[text + i]));
            for (int i = 0; i < codeLength; ++i) key.code.push_back(static_cast<char>(fields[text + keyLength + i]));
            key.shift = (flags & keyFlag::shift) != 0;
            key.ctrl = (flags & keyFlag::ctrl) != 0;
            key.alt = (flags & keyFlag::alt) != 0;
            key.altGraph = (flags & keyFlag::altGraph) != 0;
            key.repeat = (flags & keyFlag::repeat) != 0;
            std::optional<InputEvent> mapped = mapBrowserKey(key);
            if (mapped && (flags & keyFlag::shiftUnknown) != 0 && mapped->kind == InputEvent::Kind::character)
                mapped->shift = platform::Shift::unknown;
            if (mapped) events.push_back(*mapped);
            continue;
        }
        using namespace boundary::pointerField;
        const CellPosition cell{std::clamp(fields[row], 1, platform::screenRows),
                                std::clamp(fields[column], 1, platform::screenColumns)};
        const int pressed = fields[button] == boundary::button::right ? 1 : 0;
        if (kind == event::move) {
            if (pointerCell_ == cell) continue;
            events.push_back(InputEvent::mouse(InputEvent::Kind::mouseMove, 0, cell.column, cell.row));
        } else {
            const auto what = kind == event::press ? InputEvent::Kind::mousePress : InputEvent::Kind::mouseRelease;
            events.push_back(InputEvent::mouse(what, pressed, cell.column, cell.row));
        }
        pointerCell_ = cell;
    }
}

// The page's event handlers wake the sleep early; while blinking cells are
// shown it ends at the next change of the blink.
void WebFrontEnd::sleepUntil(Micros deadline) {
    const Micros now = monotonicNow();
    if (picture_.presented().blinking()) deadline = std::min(deadline, platform::nextBlinkChange(now));
    if (deadline <= now) return;
    jsSleep(static_cast<double>(deadline - now) / 1000.0);
}

// The browser's clocks, as the C library gives them here: performance.now()
// and the date in the page's time zone.
Micros WebFrontEnd::monotonicNow() { return platform::monotonicMicros(); }

platform::WallClock WebFrontEnd::wallClock() { return platform::localWallClock(); }

// The file system the program writes is in memory; the browser's storage
// takes a copy of the data folder after every replacement.
std::string WebFrontEnd::fileReplaced(const std::string&) {
    switch (jsKeepFiles()) {
        case boundary::storage::kept: return {};
        case boundary::storage::refused: return "Permission denied";
        case boundary::storage::full: return "Disk full";
        default: return "Device I/O error";
    }
}

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A first visit starts from the game's default data files. They are
// written in the page's memory only: a durable replace would copy the data
// folder to the browser's storage before the first picture, and a default
// lost is simply provided again. The program's own first save keeps them.
void provideDefaults() {
    for (const char* name : {"OPTIONS.DAT", "TOPSCORE.DAT"}) {
        const std::string target = std::string(boundary::path::data) + "/" + name;
        if (exists(target)) continue;
        const auto bytes = platform::readFile(std::string(defaultsFolder) + "/" + name);
        if (!bytes) continue;
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        const bool whole = ::write(fd, bytes->data(), bytes->size()) == static_cast<ssize_t>(bytes->size());
        ::close(fd);
        if (!whole) ::unlink(target.c_str());
    }
}

std::optional<window::ConsoleFont> loadFont(std::string& problem) {
    const std::optional<std::string> bytes = platform::readFile(boundary::path::font);
    if (!bytes) {
        problem = "The console font could not be loaded.";
        return std::nullopt;
    }
    std::optional<window::ConsoleFont> font = window::parsePsf(*bytes, problem);
    if (font && (font->width != window::cellWidth || font->height != window::cellHeight || font->glyphCount < 256))
        font.reset();
    if (!font) problem = "The console font is not an 8 x 16 font of 256 glyphs.";
    return font;
}

}  // namespace

int runInBrowser(const Program& program) {
    // The browser's C library starts with a umask of 0777, which leaves the
    // files the program makes (a replay's data files among them) without
    // any permission at all: the usual one instead.
    ::umask(022);
    jsProgram(program.usesMouse ? 1 : 0);
    std::string problem;
    std::optional<window::ConsoleFont> font = loadFont(problem);
    if (!font) {
        jsEnded(1, problem.c_str());
        return 1;
    }
    if (watching()) {
        WebFrontEnd frontEnd(std::move(*font));
        WebSpeaker speaker;
        watchRecording(program, frontEnd, speaker);
        return 0;
    }
    provideDefaults();
    if (::chdir(boundary::path::data) != 0) {
        jsEnded(1, "The data folder is missing.");
        return 1;
    }
    WebFrontEnd frontEnd(std::move(*font));
    WebSpeaker speaker;
    const int status = runRecorded(program, frontEnd, speaker);
    jsEnded(status, "");
    return status;
}

}  // namespace web
