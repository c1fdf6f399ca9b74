// The window front-end: the PC text screen in an SDL window of 640 x 400
// picture pixels, scaled to the window and centred; keys and the mouse from
// the window's events; sleeping on the event queue. The picture is scaled
// into the window's own surface, and only the cells that changed are copied,
// so a blinking cell costs one cell's pixels, not a whole frame.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/frontend.h"
#include "platform/frontend_main.h"
#include "platform/tones.h"
#include "platform/window/geometry.h"
#include "platform/window/keymap.h"
#include "platform/window/psf.h"
#include "platform/window/raster.h"

namespace window {

class WindowFrontEnd final : public platform::FrontEnd {
public:
    // Opens the window (SDL's video must be initialised). Returns nothing and
    // says why in `problem` when there is no display to open it on.
    static std::unique_ptr<WindowFrontEnd> open(const std::string& title, ConsoleFont font, std::string& problem);
    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    // FrontEnd. collectInput and sleepUntil throw platform::ProgramEnd{0}
    // when the window is closed.
    void present(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor) override;
    void collectInput(std::vector<platform::InputEvent>& events) override;
    void sleepUntil(platform::Micros deadline) override;
    platform::Micros monotonicNow() override;
    platform::WallClock wallClock() override;
    bool mouseAvailable() override { return true; }

private:
    WindowFrontEnd(SDL_Window* window, ConsoleFont font);

    void handle(const SDL_Event& event, std::vector<platform::InputEvent>& events);
    void pointer(int x, int y, std::optional<platform::InputEvent::Kind> kind, int button,
                 std::vector<platform::InputEvent>& events);
    void placePointer(platform::CellPosition cell);
    void draw(const Rect& changed);
    void toggleFullScreen();

    SDL_Window* window_;
    ConsoleFont font_;
    Picture picture_;
    Rect placement_;  // where the picture sits in the window
    KeyTranslator keys_;

    bool stale_ = true;  // the whole window must be drawn again

    // The cell of the last pointer position handed to the platform.
    std::optional<platform::CellPosition> pointerCell_;
    bool systemPointerShown_ = true;
    bool hidesPointer_ = true;  // false for a program that takes no mouse

public:
    // A program that takes no mouse (the viewer) keeps the system pointer
    // over its picture, as any window does.
    void keepSystemPointer() { hidesPointer_ = false; }
};

// Loads the console font from `fontPath`, opens the sound device and the
// window titled with the program's name, runs the program and returns its
// exit status. A missing font or display is said on standard error and gives
// status 1.
int runInWindow(const Program& program, const std::string& fontPath);
// The same with the running left to `run` (a recording or a replay).
using ProgramRunner = std::function<int(platform::FrontEnd&, platform::AudioSink&)>;
int runInWindow(const Program& program, const ProgramRunner& run, const std::string& fontPath);

}  // namespace window
