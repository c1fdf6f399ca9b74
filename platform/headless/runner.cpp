// varscript: plays a scenario file against varmix or varguide on the headless
// front-end and prints the final screen, the tone log and the exit status;
// with --record, records that run as the programs record theirs, so tests make
// valid recordings in milliseconds; with --replay, plays a recording as fast
// as the machine goes and prints the same, with the score, the mouse cursor
// where the program last showed it, and the data files as the replay left
// them.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "game/startup.h"
#include "platform/frontend_main.h"
#include "platform/headless/scenario.h"
#include "platform/record/command_line.h"
#include "platform/record/recorder.h"
#include "platform/record/start.h"
#include "state/gamestate.h"
#include "viewer/viewer.h"

namespace {
const std::vector<Program> programs = {
    {"varmix", startUp, {"OPTIONS.DAT", "TOPSCORE.DAT"}, [] { return std::int64_t{game.score}; }},
    {.name = "varguide", .run = runViewer, .usesMouse = false},
};

const Program* programNamed(const std::string& name) {
    for (const Program& p : programs)
        if (name == p.name) return &p;
    return nullptr;
}

void printReport(const headless::HeadlessFrontEnd& frontEnd) {
    std::cout << "screen:\n" << headless::describeScreen(frontEnd.screen());
    std::cout << "tones:\n" << headless::describeTones(frontEnd.tones(), frontEnd.tonesDropped());
}

// A data file's bytes in double quotes, with \r, \n, \" and \\ and \xNN for
// the other bytes outside printable ASCII.
std::string quoted(const std::string& bytes) {
    std::string out = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + ch;
        else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += ch;
    }
    return out + "\"";
}

// Prints the replay's report and ends with its verdict's status: 0 for a
// whole replay, 3 for one cut short that matched up to its cut, 1 otherwise.
int replay(const char* path) {
    headless::HeadlessFrontEnd display;
    record::ReplayResult result;
    try {
        result = record::replayFile(programs, path, display, display, std::nullopt);
    } catch (const std::exception& e) {
        // Out of memory, say: a report and a status, never an abort.
        result.verdict = record::Verdict::cannotReplay;
        result.detail = e.what();
    }
    if (!result.at) {
        std::fprintf(stderr, "varscript: %s: %s\n", path, result.text().c_str());
        return result.exitStatus();
    }
    printReport(display);
    std::printf("time: %.3f s\n", result.elapsed / 1e6);
    if (result.verdict != record::Verdict::whole) std::printf("stopped: %s\n", result.text().c_str());
    if (result.programStatus) std::printf("exit status: %d\n", *result.programStatus);
    if (result.score) std::printf("score: %lld\n", static_cast<long long>(*result.score));
    if (const auto cursor = display.mouseCursor())
        std::printf("mouse cursor: row %d column %d\n", cursor->row, cursor->column);
    for (const record::DataFileAtStart& file : result.files)
        std::printf("file %s %s\n", file.name.c_str(), file.present ? quoted(file.bytes).c_str() : "absent");
    std::fflush(stdout);
    return result.exitStatus();
}
// Plays the scenario in `path`; with `recording`, records the run into that
// file (never replacing one) as the programs record theirs, and prints the
// score and data files as --replay does.
int play(const char* path, const char* recording) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "varscript: cannot read %s\n", path);
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    headless::Scenario scenario;
    try {
        scenario = headless::parseScenario(text.str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varscript: %s: %s\n", path, e.what());
        return 2;
    }
    const Program* program = programNamed(scenario.program);
    if (program == nullptr) {
        std::fprintf(stderr, "varscript: unknown program %s\n", scenario.program.c_str());
        return 2;
    }
    headless::HeadlessFrontEnd frontEnd(scenario.start);
    frontEnd.mouse = scenario.mouse;
    frontEnd.idleLimit = scenario.idle;
    for (auto& step : scenario.steps) frontEnd.add(std::move(step));
    std::unique_ptr<record::Writer> writer;
    if (recording != nullptr) {
        record::Header header = record::headerFor(*program);
        header.started = scenario.start;
        std::string problem;
        writer = record::Writer::create(recording, true, header, problem);
        if (!writer) {
            std::fprintf(stderr, "varscript: %s\n", problem.c_str());
            return 2;
        }
    }
    headless::RunResult result;
    try {
        if (writer) {
            std::string problem;
            try {
                result.exitStatus = record::recordRun(program->run, frontEnd, frontEnd, *writer, problem);
            } catch (const headless::Stopped& stopped) {
                result.stopReason = stopped.reason;
            }
            if (!problem.empty()) std::fprintf(stderr, "varscript: %s: %s\n", recording, problem.c_str());
            result.elapsed = frontEnd.now();
        } else {
            result = headless::run(frontEnd, program->run);
        }
    } catch (const std::exception& e) {
        // Out of memory, say: a report and a status, never an abort.
        std::fprintf(stderr, "varscript: %s: %s\n", path, e.what());
        return 2;
    }

    printReport(frontEnd);
    std::printf("time: %.3f s\n", result.elapsed / 1e6);
    if (result.exitStatus)
        std::printf("exit status: %d\n", *result.exitStatus);
    else
        std::printf("stopped: %s\n", result.stopReason.c_str());
    if (writer) {
        if (program->score != nullptr) std::printf("score: %lld\n", static_cast<long long>(program->score()));
        for (const record::DataFileAtStart& f : record::readDataFiles(program->dataFiles))
            std::printf("file %s %s\n", f.name.c_str(), f.present ? quoted(f.bytes).c_str() : "absent");
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 3 && first == "--replay") return replay(argv[2]);
    if (argc == 4 && first == "--record") return play(argv[3], argv[2]);
    if (argc == 2 && first.rfind("--", 0) != 0) return play(argv[1], nullptr);
    std::fprintf(stderr,
                 "usage: varscript SCENARIO-FILE\n       varscript --record RECORDING SCENARIO-FILE\n"
                 "       varscript --replay RECORDING\n");
    return 2;
}
