// The window's entry for both programs.
#include <cstdio>

#include "platform/frontend_main.h"
#include "platform/record/command_line.h"
#include "platform/window/psf.h"
#include "platform/window/window.h"

int frontEndMain(const Program& program, int argc, char** argv) {
    std::string problem;
    // Failure is the starting value; open is handed the status and may change it before a null
    // result ends the program here.
    int status = 1;
    const auto run = record::CommandLineRun::open(program, argc, argv, problem, status);
    if (!run) {
        std::fprintf(stderr, "%s: %s\n", program.name, problem.c_str());
        return status;
    }
    status = window::runInWindow(
        program, [&](platform::FrontEnd& frontEnd, platform::AudioSink& audio) { return run->run(frontEnd, audio); },
        window::consoleFontPath);
    // Printed after the window call has returned. The message does not alter the exit status,
    // which remains the one runInWindow gave.
    if (!run->closingMessage().empty()) std::fprintf(stderr, "%s: %s\n", program.name, run->closingMessage().c_str());
    return status;
}
