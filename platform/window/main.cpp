// The window's entry for both programs.
#include "platform/frontend_main.h"
#include "platform/window/psf.h"
#include "platform/window/window.h"

int frontEndMain(const char* programName, void (*program)()) {
    return window::runInWindow(programName, program, window::consoleFontPath);
}
