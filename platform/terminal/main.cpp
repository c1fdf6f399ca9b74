// frontEndMain for the terminal: take the terminal, ask it what it can do,
// run the program on it, give it back exactly as it was.
#include <csignal>
#include <cstdio>
#include <exception>

#include "platform/frontend_main.h"
#include "platform/record/command_line.h"
#include "platform/runtime.h"
#include "platform/sound/speaker.h"
#include "platform/terminal/probe.h"
#include "platform/terminal/terminal_frontend.h"
#include "platform/terminal/tty.h"

// Runs a program on the terminal from command line to exit status. The recorded run is opened and
// the standard streams checked before the terminal is touched, so those failures return at once.
// The probe's answers then decide which reports are enabled and how the decoder reads Escape.
// Whatever the run throws as a ProgramEnd or std::exception is caught here, so that the terminal
// is given back before messages are printed and an ending signal is raised again.
int frontEndMain(const Program& program, int argc, char** argv) {
    using namespace terminal;
    const char* programName = program.name;
    std::string problem;
    int openStatus = 1;
    const auto recording = record::CommandLineRun::open(program, argc, argv, problem, openStatus);
    if (!recording) {
        std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
        return openStatus;
    }
    if (!Tty::standardStreamsAreTerminals()) {
        std::fprintf(stderr, "%s: standard input and output must be a terminal\n", programName);
        return 1;
    }
    Tty tty;
    if (!tty.begin()) {
        std::fprintf(stderr, "%s: cannot set up the terminal\n", programName);
        return 1;
    }
    InputDecoder decoder;
    std::vector<TerminalInput> typed;
    const TerminalAnswers answers = probeTerminal(tty, decoder, typed);
    const bool mouse = program.usesMouse && mousePresent(terminfoHasMouse(), answers);
    // Any answer counts, even flags of 0: it shows that the terminal knows the protocol, not that
    // it is switched on.
    const bool kittyKeys = answers.kittyFlags.has_value();
    tty.setAnswersDeviceAttributes(answers.deviceAttributes);
    tty.enableReports(mouse, kittyKeys);
    decoder.useKittyKeys(kittyKeys);

    std::string soundProblem;
    auto speaker = platform::openSpeaker(soundProblem);
    TerminalFrontEnd frontEnd(tty, decoder, mouse, std::move(typed));
    // Stays 1 when the run ends in a std::exception; a ProgramEnd brings its own status.
    int status = 1;
    std::string failure;
    try {
        status = recording->run(frontEnd, *speaker);
    } catch (const platform::ProgramEnd& end) {
        status = end.status;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    speaker.reset();
    tty.end();
    if (!failure.empty()) std::fprintf(stderr, "%s: %s\n", programName, failure.c_str());
    if (!recording->closingMessage().empty())
        std::fprintf(stderr, "%s: %s\n", programName, recording->closingMessage().c_str());
    if (!soundProblem.empty()) std::fprintf(stderr, "%s: sound is off: %s\n", programName, soundProblem.c_str());
    // Raising the signal under its default action lets the parent see a death by signal instead of
    // an exit status. With SIGTERM (15) the status here is 143, but the process ends at the raise.
    if (const int signal = frontEnd.endingSignal(); signal != 0) {
        std::fflush(stderr);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return status;
}
