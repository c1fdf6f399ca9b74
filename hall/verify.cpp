#include "hall/verify.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "game/finished.h"
#include "game/startup.h"
#include "hall/digest.h"
#include "platform/frontend_main.h"
#include "platform/headless/headless.h"
#include "platform/record/command_line.h"
#include "state/gamestate.h"

namespace hall {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

const Program varmix{"varmix", startUp, {"OPTIONS.DAT", "TOPSCORE.DAT"}, [] { return std::int64_t{game.score}; }};

// The speed of the options menu (1 slowest .. 15 fastest) whose count this
// is, or 0 for a count the menu never sets (an OPTIONS.DAT made by hand).
int speedOfCount(int count) {
    // Counts fall as speeds rise, in steps of 1000: 18000 gives 1, 10000 gives 9 and 4000 gives
    // 15, while 10500 gives 0.
    if (count < 4000 || count > 18000 || count % 1000 != 0) return 0;
    return (18000 - count) / 1000 + 1;
}

std::string dateTime(const record::WallClock& clock) {
    // The clock counts microseconds, and the fraction of a second is dropped: 45,296,000,000
    // becomes 45,296 seconds, or 12:34:56.
    const long long seconds = clock.sinceMidnight / 1'000'000;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02lld:%02lld:%02lld", clock.year, clock.month, clock.day,
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// What makes a run the run it is: the program, its start, its files and
// every answer its front-end gave, in order. Screen checks only confirm
// these, and the stream's compression is the sender's choice, so neither
// counts. Summed up from the entries as the replay reads them.
class RunKey {
public:
    explicit RunKey(const record::Header& h) {
        run_.add(h.program).add(h.started.year).add(h.started.month).add(h.started.day).add(h.started.sinceMidnight);
        for (const record::DataFileAtStart& file : h.files) run_.add(file.name).add(file.present).add(file.bytes);
    }
    void add(const record::Entry& entry) {
        if (entry.kind == record::Entry::Kind::check) return;
        run_.room(9);
        run_.put(static_cast<int>(entry.kind)).put(entry.time).put(entry.clock.year).put(entry.clock.month);
        run_.put(entry.clock.day).put(entry.clock.sinceMidnight).put(entry.flag).put(entry.value);
        run_.put(static_cast<std::int64_t>(entry.events.size()));
        for (const platform::InputEvent& e : entry.events) {
            run_.room(8);
            run_.put(static_cast<int>(e.kind)).put(e.character).put(static_cast<int>(e.special));
            run_.put(static_cast<int>(e.held)).put(static_cast<int>(e.shift)).put(e.button).put(e.column).put(e.row);
        }
    }
    std::string hex() { return run_.hex(); }

private:
    Sha256 run_;
};

// What makes a game the game it is, whatever the recording says around it:
// its options, every lane and colour the generator gave its runs, every zap
// that scored (lane, cell, points) and its score. Input times, the clock's
// readings and the files' spelling only count through these.
std::string playOf(const FinishedGame& g) {
    Sha256 play;
    play.add(std::string("varmix game 1")).add(g.gameMinutes).add(g.speedCount).add(g.minutes).add(g.score);
    play.add(static_cast<std::int64_t>(g.draws.size()));
    for (const std::int16_t d : g.draws) play.add(d);
    play.add(static_cast<std::int64_t>(g.zaps.size()));
    for (const Zap& z : g.zaps) play.add(z.laneRow).add(z.cell).add(z.points);
    return play.hex();
}

Verification refused(std::string verdict) {
    Verification v;
    v.verdict = std::move(verdict);
    return v;
}

Verification replayBytes(std::string bytes) {
    if (bytes.size() > largestRecording) return refused(tooLargeWords);
    record::Outcome refusal;
    std::optional<record::Reader> reader = record::Reader::parse(std::move(bytes), refusal);
    if (!reader) return refused(refusal.text());
    if (const std::optional<record::Outcome> unfit = record::unfitFor(varmix, reader->header()))
        return refused(unfit->text());
    Verification v;
    v.played = dateTime(reader->header().started);
    // Read once, as the replay goes: a replay that is whole has read every
    // entry to the end mark, with nothing after it (record::Reader), and
    // one that met damage or a limit stops there.
    RunKey run(reader->header());
    reader->watch([&run](const record::Entry& entry) { run.add(entry); });
    headless::HeadlessFrontEnd display;
    const record::ReplayResult result = record::replayInMemory(varmix, *reader, display, display, std::nullopt);
    if (result.verdict != record::Verdict::whole) return refused(result.text());
    v.runKey = run.hex();
    const FinishedGame* best = nullptr;
    for (const FinishedGame& g : finishedGames())
        if (speedOfCount(g.speedCount) != 0 && (best == nullptr || g.score > best->score)) best = &g;
    if (best == nullptr)
        return refused(result.text() + ", but no game in it ran out its time at one of the fifteen speeds");
    v.accepted = true;
    v.game = {best->score, best->minutes, speedOfCount(best->speedCount)};
    v.play = playOf(*best);
    v.verdict = result.text() + ": " + std::to_string(v.game.score) + " points in a " + std::to_string(v.game.minutes) +
                "-minute game at speed " + std::to_string(v.game.speed);
    return v;
}

json toJson(const Verification& v) {
    return {{"accepted", v.accepted}, {"verdict", v.verdict}, {"score", v.game.score}, {"minutes", v.game.minutes},
            {"speed", v.game.speed},  {"played", v.played},   {"runKey", v.runKey},    {"play", v.play}};
}

Verification fromJson(const std::string& text) {
    const json j = json::parse(text);
    Verification v;
    v.accepted = j.at("accepted").get<bool>();
    v.verdict = j.at("verdict").get<std::string>();
    v.game = {j.at("score").get<std::int64_t>(), j.at("minutes").get<int>(), j.at("speed").get<int>()};
    v.played = j.at("played").get<std::string>();
    v.runKey = j.at("runKey").get<std::string>();
    v.play = j.value("play", std::string());
    return v;
}

// `fd` must be non-blocking: poll promises room for some bytes, not for all that are left, and a
// blocking write could wait past the deadline.
bool writeAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The time left is worked out anew each round, so a reader that drains the pipe slowly
        // cannot stretch the total.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        // A write may take just part of the bytes; the next round goes on from there.
        if (n > 0) at += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads to the end (at most `most` bytes) or the deadline; false at the deadline.
bool readAll(int fd, std::string& out, std::size_t most, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        // A read error ends the answer like an end of file, and whether what arrived is a verdict
        // is left to the parser.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return true;
        // Bytes past the cap are still read but thrown away, so the writer does not stall on a
        // full pipe.
        if (n > 0 && out.size() < most) out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string replayProgram() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw std::runtime_error("cannot find this program's own file: " + error.message());
    return (path.parent_path() / "varmix-replay").string();
}

namespace {

// The verdict of a replay process that ended without its answer.
Verification endedWithout(Ending ending) {
    switch (ending) {
        case Ending::pastItsLimits:
            return refused("the recording is refused: its replay went past the time or memory a real game needs");
        case Ending::forbiddenCall:
            return refused("the recording is refused: its replay made a system call that replays never make");
        case Ending::brokeDown: return refused("the recording is refused: its replay broke down");
        case Ending::stoppedFromOutside:
        case Ending::answered: break;
    }
    Verification v = refused("the replay was stopped from outside");
    v.hallFault = true;
    return v;
}

}  // namespace

// `v` with the CPU time its replay took, for the hall's log.
static Verification withCpu(Verification v, const rusage& usage) {
    const auto ms = [](const timeval& t) { return std::int64_t{t.tv_sec} * 1000 + t.tv_usec / 1000; };
    v.cpuMilliseconds = ms(usage.ru_utime) + ms(usage.ru_stime);
    return v;
}

Verification verifyInChild(const std::string& program, const std::string& scratch, const std::string& bytes,
                           const Limits& limits, int wallSeconds) {
    if (bytes.size() > largestRecording) return refused(tooLargeWords);
    // One empty, removed folder for every replay of this process.
    static const int folder = emptyReplayFolder(scratch);
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("cannot make a pipe");
    }
    const char* const argv[] = {"varmix-replay", nullptr};
    ReplayStart start;
    start.program = program.c_str();
    start.argv = argv;
    start.folder = folder;
    start.input = input[0];
    start.output = output[1];
    start.limits = limits;
    pid_t child = -1;
    try {
        child = startReplay(start);
    } catch (const std::exception&) {
        for (const int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
        throw;
    }
    ::close(input[0]);
    ::close(output[1]);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(wallSeconds);
    ::fcntl(input[1], F_SETFL, O_NONBLOCK);
    const bool sent = writeAll(input[1], bytes, deadline);
    ::close(input[1]);
    std::string answer;
    const bool ended = sent && readAll(output[0], answer, 1 << 16, deadline);
    ::close(output[0]);
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const Ending ending = classifyEnding(status, usage, !ended, limits);
    if (ending != Ending::answered) return withCpu(endedWithout(ending), usage);
    if (WEXITSTATUS(status) == exitCannotStart) throw std::runtime_error("cannot start a replay");
    if (WEXITSTATUS(status) == exitCannotConfine)
        throw std::runtime_error("cannot shut a replay in: " + answer.substr(0, 500));
    try {
        return withCpu(fromJson(answer), usage);
    } catch (const std::exception&) {
        return withCpu(refused("the recording is refused: its replay ended without a verdict"), usage);
    }
}

int replayChildMain() {
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(0, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > largestRecording) break;
    }
    try {
        prepareDigests();
        enterSandbox();
    } catch (const std::exception& e) {
        // Not the recording's fault, and no replay without the walls.
        std::cout << e.what() << std::flush;
        return exitCannotConfine;
    }
    Verification v;
    try {
        v = replayBytes(std::move(bytes));
    } catch (const std::bad_alloc&) {
        v = refused("the recording is refused: its replay needs more memory than a real game");
    } catch (const std::exception& e) {
        v = refused(std::string("the recording is refused: ") + e.what());
    }
    std::cout << toJson(v).dump() << std::flush;
    return 0;
}

}  // namespace hall
