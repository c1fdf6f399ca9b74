// varscript: plays a scenario file against varmix or varguide on the headless
// front-end and prints the final screen, the tone log and the exit status.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "game/startup.h"
#include "platform/headless/scenario.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varscript SCENARIO-FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "varscript: cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    headless::Scenario scenario;
    try {
        scenario = headless::parseScenario(text.str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varscript: %s: %s\n", argv[1], e.what());
        return 2;
    }
    void (*program)() = nullptr;
    if (scenario.program == "varmix") program = startUp;
    if (scenario.program == "varguide") program = runViewer;
    if (program == nullptr) {
        std::fprintf(stderr, "varscript: unknown program %s\n", scenario.program.c_str());
        return 2;
    }
    headless::HeadlessFrontEnd frontEnd(scenario.start);
    frontEnd.mouse = scenario.mouse;
    frontEnd.idleLimit = scenario.idle;
    for (auto& step : scenario.steps) frontEnd.add(std::move(step));
    headless::RunResult result;
    try {
        result = headless::run(frontEnd, program);
    } catch (const std::exception& e) {
        // Out of memory, say: a report and a status, never an abort.
        std::fprintf(stderr, "varscript: %s: %s\n", argv[1], e.what());
        return 2;
    }

    std::cout << "screen:\n" << headless::describeScreen(frontEnd.screen());
    std::cout << "tones:\n" << headless::describeTones(frontEnd.tones());
    std::printf("time: %.3f s\n", result.elapsed / 1e6);
    if (result.exitStatus)
        std::printf("exit status: %d\n", *result.exitStatus);
    else
        std::printf("stopped: %s\n", result.stopReason.c_str());
    return 0;
}
