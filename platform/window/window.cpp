// The window front-end on SDL2.
#include "platform/window/window.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display.h"
#include "platform/hostclock.h"
#include "platform/runtime.h"
#include "platform/sound/speaker.h"
#include "platform/window/raster.h"

namespace window {

using platform::CellPosition;
using platform::InputEvent;
using platform::Micros;

std::unique_ptr<WindowFrontEnd> WindowFrontEnd::open(const std::string& title, ConsoleFont font, std::string& problem) {
    // On X11 the window's surface goes straight to the server (shared memory),
    // cell by cell; SDL would otherwise route it through OpenGL, which on a
    // machine without a graphics card draws whole frames in software.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Rect usable{0, 0, pictureWidth * 2, pictureHeight * 2};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const int scale = windowScale(usable.w, usable.h);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          pictureWidth * scale, pictureHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
        problem = std::string("cannot open a window: ") + SDL_GetError();
        if (window != nullptr) SDL_DestroyWindow(window);
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, pictureWidth / 2, pictureHeight / 2);
    SDL_StartTextInput();
    return std::unique_ptr<WindowFrontEnd>(new WindowFrontEnd(window, std::move(font)));
}

WindowFrontEnd::WindowFrontEnd(SDL_Window* window, ConsoleFont font) : window_(window), font_(std::move(font)) {}

WindowFrontEnd::~WindowFrontEnd() {
    SDL_StopTextInput();
    SDL_ShowCursor(SDL_ENABLE);
    SDL_DestroyWindow(window_);
}

void WindowFrontEnd::present(const platform::Screen& screen, std::optional<CellPosition> mouseCursor) {
    const Rect changed = picture_.update(screen, font_, mouseCursor, platform::blinkShown(monotonicNow()));
    if (stale_ || changed.width != 0) draw(changed);
    // The program placed the mouse cursor: the pointer goes there too, as
    // the PC's mouse cursor jumps to where the driver puts it.
    if (mouseCursor && mouseCursor != pointerCell_) placePointer(*mouseCursor);
}

void WindowFrontEnd::draw(const Rect& changed) {
    // The surface is made anew when the window's size changes.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    const bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
                        surface->format->Gmask == 0x00FF00 && surface->format->Bmask == 0x0000FF;
    const Rect placement = fitPicture(surface->w, surface->h);
    if (stale_ || placement != placement_) {
        placement_ = placement;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        stale_ = true;
    }
    const Rect area = stale_ ? Rect{0, 0, pictureWidth, pictureHeight} : changed;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    Rect written;
    if (direct) {
        written =
            scaleInto(picture_, area, placement_, static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4);
    } else {
        // A display of another depth: scale, then convert.
        std::vector<std::uint32_t> scaled(static_cast<std::size_t>(surface->w) * surface->h);
        written = scaleInto(picture_, area, placement_, scaled.data(), surface->w);
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(scaled.data(), surface->w, surface->h, 32,
                                                               surface->w * 4, SDL_PIXELFORMAT_RGB888);
        SDL_Rect rect{written.x, written.y, written.width, written.height};
        if (from != nullptr) {
            SDL_BlitSurface(from, &rect, surface, &rect);
            SDL_FreeSurface(from);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (stale_) {
        SDL_UpdateWindowSurface(window_);
    } else {
        const SDL_Rect rect{written.x, written.y, written.width, written.height};
        SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    }
    stale_ = false;
}

// Only while the pointer is over the window and the window has the keyboard:
// the player's pointer is not taken from another window.
void WindowFrontEnd::placePointer(CellPosition cell) {
    pointerCell_ = cell;
    if (SDL_GetMouseFocus() != window_ || SDL_GetKeyboardFocus() != window_ || placement_.width == 0) return;
    // The middle of the cell.
    const int x = placement_.x + ((cell.column - 1) * cellWidth + cellWidth / 2) * placement_.width / pictureWidth;
    const int y = placement_.y + ((cell.row - 1) * cellHeight + cellHeight / 2) * placement_.height / pictureHeight;
    SDL_WarpMouseInWindow(window_, x, y);
}

void WindowFrontEnd::collectInput(std::vector<InputEvent>& events) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event, events);
    keys_.endBatch(events);
}

void WindowFrontEnd::handle(const SDL_Event& event, std::vector<InputEvent>& events) {
    switch (event.type) {
        case SDL_QUIT:
            // The data files are only ever replaced whole, so the program can stop here.
            throw platform::ProgramEnd{0};
        case SDL_KEYDOWN:
            if (keys_.keyDown(event.key, events)) toggleFullScreen();
            break;
        case SDL_TEXTINPUT: keys_.text(event.text, events); break;
        case SDL_MOUSEMOTION: pointer(event.motion.x, event.motion.y, std::nullopt, 0, events); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int button = event.button.button == SDL_BUTTON_LEFT    ? 0
                               : event.button.button == SDL_BUTTON_RIGHT ? 1
                                                                         : -1;
            if (button < 0) break;
            const auto kind =
                event.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::mousePress : InputEvent::Kind::mouseRelease;
            pointer(event.button.x, event.button.y, kind, button, events);
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                placement_ = fitPicture(event.window.data1, event.window.data2);
            stale_ = true;
            break;
        default: break;
    }
}

// Pointer positions come in window pixels (no high-density scaling is asked for).
void WindowFrontEnd::pointer(int x, int y, std::optional<InputEvent::Kind> kind, int button,
                             std::vector<InputEvent>& events) {
    const bool over = placement_.contains(x, y);
    if (hidesPointer_ && over == systemPointerShown_) {
        SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
        systemPointerShown_ = !over;
    }
    const CellPosition cell = cellAt(placement_, x, y);
    const bool moved = pointerCell_ != cell;
    pointerCell_ = cell;
    if (kind) {
        events.push_back(InputEvent::mouse(*kind, button, cell.column, cell.row));
    } else if (moved) {
        events.push_back(InputEvent::mouse(InputEvent::Kind::mouseMove, 0, cell.column, cell.row));
    }
}

void WindowFrontEnd::toggleFullScreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    stale_ = true;
}

// Waits on the window's events, so the program costs nothing while it waits;
// while blinking cells are shown, it wakes for the next change of the blink.
void WindowFrontEnd::sleepUntil(Micros deadline) {
    const Micros now = monotonicNow();
    if (picture_.presented().blinking()) deadline = std::min(deadline, platform::nextBlinkChange(now));
    if (deadline <= now) return;
    // SDL waits for events in whole milliseconds: wait the whole ones, then
    // sleep the rest to the deadline itself, so that a step ends on time.
    const Micros millis = std::min<Micros>((deadline - now) / 1000, INT_MAX);
    if (millis > 0 && SDL_WaitEventTimeout(nullptr, static_cast<int>(millis)) == 1) return;
    platform::sleepUntilMonotonic(deadline);
}

Micros WindowFrontEnd::monotonicNow() { return platform::monotonicMicros(); }

platform::WallClock WindowFrontEnd::wallClock() { return platform::localWallClock(); }

int runInWindow(const Program& program, const std::string& fontPath) {
    return runInWindow(
        program,
        [&program](platform::FrontEnd& frontEnd, platform::AudioSink& audio) {
            return platform::runProgram(frontEnd, audio, program.run);
        },
        fontPath);
}

int runInWindow(const Program& program, const ProgramRunner& run, const std::string& fontPath) {
    const char* programName = program.name;
    std::string problem;
    std::optional<ConsoleFont> font = loadConsoleFont(fontPath, problem);
    if (!font) {
        std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", programName, SDL_GetError());
        return 1;
    }
    // Without a display SDL falls back on drivers that show nothing; the
    // program would wait unseen for a key. Only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        (asked == nullptr || std::strcmp(asked, driver) != 0)) {
        std::fprintf(stderr, "%s: cannot open a window: no X11 or Wayland display is reachable\n", programName);
        SDL_Quit();
        return 1;
    }
    std::string soundProblem;
    int status = 1;
    {
        const std::unique_ptr<platform::AudioSink> speaker = platform::openSpeaker(soundProblem);
        const std::unique_ptr<WindowFrontEnd> frontEnd = WindowFrontEnd::open(programName, std::move(*font), problem);
        if (frontEnd && !program.usesMouse) frontEnd->keepSystemPointer();
        if (frontEnd)
            status = run(*frontEnd, *speaker);
        else
            std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
    }
    SDL_Quit();
    if (!soundProblem.empty()) std::fprintf(stderr, "%s: %s\n", programName, soundProblem.c_str());
    return status;
}

}  // namespace window
