// Recording and replaying from the command line.
#include "platform/record/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/datafolder.h"
#include "platform/record/recorder.h"
#include "platform/record/replayer.h"
#include "platform/record/start.h"
#include "platform/runtime.h"

namespace record {

namespace {

// Turns the program's arguments into a plain, recorded or replayed run. CommandLineRun::open
// parses them and readies a writer or a reader before the program starts, and run then takes its
// path by which of the two it holds. A replay goes through replayInFolder, which makes a scratch
// folder the current one, lays out the recording's data files there, and gathers the score and
// files before that folder is removed. replayFile is a second way into the same replay, picking
// the program by the name in the recording's header.
constexpr const char* usageText = "use --record FILE, --recordings DIR, or --replay FILE [--speed N]";

// Links `from` to the first free name `stem.varrec`, `stem-2.varrec`, ...,
// so that no earlier recording is ever replaced; returns the name or empty.
std::string linkToFreeName(const std::string& from, const std::string& stem) {
    // The link call both tests a name and claims it, so no other process can take the name in
    // between. With n = 1 the plain stem is tried, then -2 up to -999; an error other than a taken
    // name ends the search.
    for (int n = 1; n < 1000; ++n) {
        std::string name = stem;
        if (n > 1) name += '-' + std::to_string(n);
        name += ".varrec";
        if (::link(from.c_str(), name.c_str()) == 0) return name;
        if (errno != EEXIST) return {};
    }
    return {};
}

// `name` in `folder`.
std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Makes the folder `path` and the folders it is in where missing; what
// cannot be made is left for the use of the folder to report.
void makeFolders(const std::string& path) {
    // The search starts at 1 to pass over the leading slash of an absolute path: "/a/b/c" makes
    // "/a", then "/a/b", and the last call makes the whole. A folder already there just makes its
    // mkdir fail.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    ::mkdir(path.c_str(), 0777);
}

// The whole decimal number `text` is: digits, then a point and digits if
// any; no blank, sign, exponent or hexadecimal. Read without the C
// library's locale, and with integers alone, as every build's library has them.
std::optional<double> decimalNumber(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view units = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part, long long& into) {
        const char* end = part.data() + part.size();
        const auto [stop, error] = std::from_chars(part.data(), end, into);
        return part.find_first_not_of("0123456789") == std::string_view::npos && error == std::errc() && stop == end;
    };
    long long whole = 0;
    long long part = 0;
    if (!digits(units, whole) || (point != std::string_view::npos && !digits(fraction, part)) || fraction.size() > 18)
        return std::nullopt;
    return static_cast<double>(whole) +
           static_cast<double>(part) / std::pow(10.0, static_cast<double>(fraction.size()));
}

}  // namespace

std::optional<CommandLine> parseCommandLine(int argc, char** argv, std::string& problem) {
    CommandLine line;
    bool speedGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option != "--record" && option != "--recordings" && option != "--replay" && option != "--speed") {
            problem = "unknown argument " + shownText(option) + "; " + usageText;
            return std::nullopt;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            problem = shownText(option) + " needs a value; " + usageText;
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (option == "--speed") {
            const std::optional<double> speed = decimalNumber(value);
            if (!speed || *speed < 0.1 || *speed > 1000) {
                problem = "--speed takes a decimal number from 0.1 to 1000, not \"" + shownText(value) + "\"";
                return std::nullopt;
            }
            line.speed = *speed;
            speedGiven = true;
            continue;
        }
        if (line.mode != CommandLine::Mode::play) {
            problem = "only one of --record, --recordings and --replay at a time";
            return std::nullopt;
        }
        line.mode = option == "--record"       ? CommandLine::Mode::record
                    : option == "--recordings" ? CommandLine::Mode::keep
                                               : CommandLine::Mode::replay;
        line.path = value;
    }
    if (speedGiven && line.mode != CommandLine::Mode::replay) {
        problem = "--speed goes with --replay";
        return std::nullopt;
    }
    return line;
}

std::optional<Outcome> unfitFor(const Program& program, const Header& header) {
    if (header.program != program.name)
        return Outcome{Verdict::otherProgram, std::nullopt, shownText(header.program) + ", not of " + program.name};
    for (const DataFileAtStart& file : header.files) {
        bool known = false;
        for (const std::string& name : program.dataFiles) known = known || name == file.name;
        if (!known)
            return Outcome{Verdict::damaged, std::nullopt,
                           "it holds a file " + std::string(program.name) + " does not use"};
    }
    return std::nullopt;
}

ReplayResult replayInMemory(const Program& program, Reader& reader, platform::FrontEnd& display,
                            platform::AudioSink& audio, std::optional<double> speed) {
    ReplayResult result;
    platform::MemoryFolder folder;
    for (const DataFileAtStart& file : reader.header().files)
        if (file.present) folder.replace(file.name, file.bytes, nullptr);
    Replayer replayer(reader, display, audio, speed);
    try {
        const int status = platform::runProgram(replayer, replayer, program.run);
        result.verdict = Verdict::stopped;
        if (!replayer.stoppedByViewer()) {
            replayer.finish(status);
            result.verdict = Verdict::whole;
        }
        result.at = replayer.elapsed();
        result.programStatus = status;
    } catch (const ReplayStopped& stopped) {
        static_cast<Outcome&>(result) = stopped.outcome;
    }
    result.elapsed = replayer.elapsed();
    if (program.score != nullptr) result.score = program.score();
    result.files = readDataFiles(program.dataFiles);
    return result;
}

ReplayResult replayFile(const std::vector<Program>& programs, const std::string& path, platform::FrontEnd& display,
                        platform::AudioSink& audio, std::optional<double> speed) {
    ReplayResult result;
    std::optional<Reader> reader = Reader::load(path, result);
    if (!reader) return result;
    const Program* program = nullptr;
    for (const Program& p : programs)
        if (reader->header().program == p.name) program = &p;
    if (program == nullptr) {
        result.verdict = Verdict::otherProgram;
        result.detail = "an unknown program " + shownText(reader->header().program);
        return result;
    }
    if (const auto unfit = unfitFor(*program, reader->header())) {
        static_cast<Outcome&>(result) = *unfit;
        return result;
    }
    return replayInMemory(*program, *reader, display, audio, speed);
}

CommandLineRun::CommandLineRun(const Program& program, CommandLine commandLine)
    : program_(program), commandLine_(std::move(commandLine)) {}

CommandLineRun::~CommandLineRun() = default;

std::unique_ptr<CommandLineRun> CommandLineRun::open(const Program& program, int argc, char** argv,
                                                     std::string& problem, int& exitStatus) {
    exitStatus = 2;
    std::optional<CommandLine> line = parseCommandLine(argc, argv, problem);
    if (!line) return nullptr;
    exitStatus = 1;
    std::unique_ptr<CommandLineRun> run(new CommandLineRun(program, *line));
    switch (line->mode) {
        case CommandLine::Mode::play: break;
        case CommandLine::Mode::record:
            run->recordingPath_ = line->path;
            run->writer_ = Writer::create(line->path, true, headerFor(program), problem);
            if (!run->writer_) return nullptr;
            break;
        case CommandLine::Mode::keep: {
            const Header header = headerFor(program);
            makeFolders(line->path);
            const std::string stem = inFolder(line->path, keptStem(program.name, header.started));
            // Named "unfinished" until the program ends, which it keeps if the
            // run is killed: a cut recording still replays up to its cut.
            for (int n = 1; n < 1000 && !run->writer_; ++n) {
                run->recordingPath_ = unfinishedName(n == 1 ? stem : stem + "-" + std::to_string(n));
                problem.clear();
                run->writer_ = Writer::create(run->recordingPath_, true, header, problem);
                struct stat info {};
                if (!run->writer_ && ::stat(run->recordingPath_.c_str(), &info) != 0) break;
            }
            if (!run->writer_) return nullptr;
            break;
        }
        case CommandLine::Mode::replay: {
            Outcome refusal;
            run->reader_ = Reader::load(line->path, refusal);
            if (run->reader_) {
                if (const auto unfit = unfitFor(program, run->reader_->header())) refusal = *unfit;
            }
            if (!run->reader_ || refusal.verdict != Verdict::whole) {
                problem = shownText(line->path) + ": " + refusal.text();
                exitStatus = refusal.exitStatus();
                return nullptr;
            }
            break;
        }
    }
    exitStatus = 0;
    return run;
}

int CommandLineRun::run(platform::FrontEnd& frontEnd, platform::AudioSink& audio) {
    if (reader_) {
        const ReplayResult result = replayInMemory(program_, *reader_, frontEnd, audio, commandLine_.speed);
        message_ = result.text();
        return result.exitStatus();
    }
    if (!writer_) return platform::runProgram(frontEnd, audio, program_.run);
    std::string problem;
    const int status = recordRun(program_.run, frontEnd, audio, *writer_, problem);
    if (!problem.empty())
        message_ = "the recording " + recordingPath_ + " stopped early (" + problem + "); it replays up to there";
    if (commandLine_.mode == CommandLine::Mode::keep) keepNamedByScore();
    return status;
}

// "varmix-2026-12-16-190512-unfinished.varrec" becomes
// "varmix-2026-12-16-190512-score-1250.varrec".
void CommandLineRun::keepNamedByScore() {
    // An empty stem yields just the ending, whose length is then cut from the path. A "-2" added
    // in open belongs to the stem and survives.
    const std::string suffix = unfinishedName("");
    std::string stem = recordingPath_.substr(0, recordingPath_.size() - suffix.size());
    if (program_.score != nullptr) stem = scoredStem(stem, program_.score());
    // The new name is linked before the old one is removed, so the recording is never without a
    // name; if no free name is found it stays "unfinished".
    if (const std::string kept = linkToFreeName(recordingPath_, stem); !kept.empty()) ::unlink(recordingPath_.c_str());
}

}  // namespace record
