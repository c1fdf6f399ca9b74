// The window front-end on SDL2.
#include "platform/window/window.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>

#include "platform/runtime.h"
#include "platform/sound/speaker.h"
#include "platform/window/raster.h"

namespace window {

using platform::CellPosition;
using platform::InputEvent;
using platform::Micros;

std::unique_ptr<WindowFrontEnd> WindowFrontEnd::open(const std::string& title, ConsoleFont font,
                                                     std::string& problem) {
    // Whole picture pixels, never smeared, at any size of the window.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Rect usable{0, 0, pictureWidth * 2, pictureHeight * 2};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const int scale = windowScale(usable.w, usable.h);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          pictureWidth * scale, pictureHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        problem = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, pictureWidth / 2, pictureHeight / 2);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer == nullptr ? nullptr
                                               : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                   SDL_TEXTUREACCESS_STREAMING, pictureWidth,
                                                                   pictureHeight);
    if (texture == nullptr) {
        problem = std::string("cannot draw in the window: ") + SDL_GetError();
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        return nullptr;
    }
    SDL_StartTextInput();
    return std::unique_ptr<WindowFrontEnd>(new WindowFrontEnd(window, renderer, texture, std::move(font)));
}

WindowFrontEnd::WindowFrontEnd(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture, ConsoleFont font)
    : window_(window),
      renderer_(renderer),
      texture_(texture),
      font_(std::move(font)),
      pixels_(static_cast<std::size_t>(pictureWidth) * pictureHeight) {
    measure();
}

WindowFrontEnd::~WindowFrontEnd() {
    SDL_StopTextInput();
    SDL_ShowCursor(SDL_ENABLE);
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
}

void WindowFrontEnd::measure() {
    const Sizes sizes = measureSizes();
    picture_ = fitPicture(sizes.outputWidth, sizes.outputHeight);
    stale_ = true;
}

void WindowFrontEnd::present(const platform::Screen& screen, std::optional<CellPosition> mouseCursor) {
    if (screen.changes() != shownChanges_) blinking_ = hasBlinkingCells(screen);
    const bool blinkOn = blinkShown(monotonicNow());
    const auto sameCell = [](std::optional<CellPosition> a, std::optional<CellPosition> b) {
        return a.has_value() == b.has_value() && (!a || (a->row == b->row && a->column == b->column));
    };
    // The program placed the mouse cursor: the pointer goes there too, as
    // the PC's mouse cursor jumps to where the driver puts it.
    if (mouseCursor && !sameCell(mouseCursor, pointerCell_)) placePointer(*mouseCursor);
    if (!stale_ && screen.changes() == shownChanges_ && sameCell(mouseCursor, shownCursor_) &&
        (!blinking_ || blinkOn == shownBlink_))
        return;
    draw(screen, mouseCursor, blinkOn);
    shownChanges_ = screen.changes();
    shownCursor_ = mouseCursor;
    shownBlink_ = blinkOn;
    stale_ = false;
}

void WindowFrontEnd::draw(const platform::Screen& screen, std::optional<CellPosition> mouseCursor, bool blinkOn) {
    drawScreen(screen, font_, mouseCursor, blinkOn, pixels_.data());
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), pictureWidth * static_cast<int>(sizeof(std::uint32_t)));
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{picture_.x, picture_.y, picture_.width, picture_.height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

// Only while the pointer is over the window and the window has the keyboard:
// the player's pointer is not taken from another window.
void WindowFrontEnd::placePointer(CellPosition cell) {
    pointerCell_ = cell;
    if (SDL_GetMouseFocus() != window_ || SDL_GetKeyboardFocus() != window_) return;
    const Sizes sizes = measureSizes();
    if (sizes.outputWidth <= 0 || sizes.outputHeight <= 0) return;
    // The middle of the cell, in window coordinates.
    const int x = picture_.x + ((cell.column - 1) * cellWidth + cellWidth / 2) * picture_.width / pictureWidth;
    const int y = picture_.y + ((cell.row - 1) * cellHeight + cellHeight / 2) * picture_.height / pictureHeight;
    SDL_WarpMouseInWindow(window_, x * sizes.windowWidth / sizes.outputWidth,
                          y * sizes.windowHeight / sizes.outputHeight);
}

// The drawing area can have more pixels than the window has points (on a
// display scaled for high density); the pointer comes in points.
WindowFrontEnd::Sizes WindowFrontEnd::measureSizes() const {
    Sizes sizes;
    SDL_GetRendererOutputSize(renderer_, &sizes.outputWidth, &sizes.outputHeight);
    SDL_GetWindowSize(window_, &sizes.windowWidth, &sizes.windowHeight);
    return sizes;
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
            const int button = event.button.button == SDL_BUTTON_LEFT ? 0 : event.button.button == SDL_BUTTON_RIGHT ? 1 : -1;
            if (button < 0) break;
            const auto kind = event.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::mousePress
                                                                : InputEvent::Kind::mouseRelease;
            pointer(event.button.x, event.button.y, kind, button, events);
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) measure();
            stale_ = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: stale_ = true; break;
        default: break;
    }
}

void WindowFrontEnd::pointer(int windowX, int windowY, std::optional<InputEvent::Kind> kind, int button,
                             std::vector<InputEvent>& events) {
    const Sizes sizes = measureSizes();
    const int x = sizes.windowWidth > 0 ? windowX * sizes.outputWidth / sizes.windowWidth : windowX;
    const int y = sizes.windowHeight > 0 ? windowY * sizes.outputHeight / sizes.windowHeight : windowY;

    const bool over = picture_.contains(x, y);
    if (over == systemPointerShown_) {
        SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
        systemPointerShown_ = !over;
    }
    const CellPosition cell = cellAt(picture_, x, y);
    const bool moved = !pointerCell_ || pointerCell_->row != cell.row || pointerCell_->column != cell.column;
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
    measure();
}

// Waits on the window's events, so the program costs nothing while it waits;
// while blinking cells are shown, it wakes for the next change of the blink.
void WindowFrontEnd::sleepUntil(Micros deadline) {
    const Micros now = monotonicNow();
    if (blinking_) deadline = std::min(deadline, nextBlinkChange(now));
    if (deadline <= now) return;
    const Micros millis = std::min<Micros>((deadline - now + 999) / 1000, INT_MAX);
    SDL_WaitEventTimeout(nullptr, static_cast<int>(millis));
}

Micros WindowFrontEnd::monotonicNow() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

platform::WallClock WindowFrontEnd::wallClock() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const Micros fraction = duration_cast<microseconds>(now.time_since_epoch()).count() % 1'000'000;
    platform::WallClock clock;
    clock.year = local.tm_year + 1900;
    clock.month = local.tm_mon + 1;
    clock.day = local.tm_mday;
    clock.sinceMidnight = ((local.tm_hour * 60LL + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 1'000'000 +
                          (fraction < 0 ? fraction + 1'000'000 : fraction);
    return clock;
}

int runInWindow(const char* programName, void (*program)(), const std::string& fontPath) {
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
    std::string soundProblem;
    int status = 1;
    {
        const std::unique_ptr<platform::AudioSink> speaker = platform::openSpeaker(soundProblem);
        const std::unique_ptr<WindowFrontEnd> frontEnd = WindowFrontEnd::open(programName, std::move(*font), problem);
        if (frontEnd)
            status = platform::runProgram(*frontEnd, *speaker, program);
        else
            std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
    }
    SDL_Quit();
    if (!soundProblem.empty()) std::fprintf(stderr, "%s: %s\n", programName, soundProblem.c_str());
    return status;
}

}  // namespace window
