// The window's entry for both programs.
#include <cstdio>

#include "platform/frontend_main.h"
#include "platform/record/session.h"
#include "platform/window/psf.h"
#include "platform/window/window.h"

int frontEndMain(const Program& program, int argc, char** argv) {
    std::string problem;
    int status = 1;
    const auto session = record::Session::open(program, argc, argv, problem, status);
    if (!session) {
        std::fprintf(stderr, "%s: %s\n", program.name, problem.c_str());
        return status;
    }
    status = window::runInWindow(
        program.name,
        [&](platform::FrontEnd& frontEnd, platform::AudioSink& audio) { return session->run(frontEnd, audio); },
        window::consoleFontPath);
    if (!session->closingMessage().empty())
        std::fprintf(stderr, "%s: %s\n", program.name, session->closingMessage().c_str());
    return status;
}
