// Makes the recordings the hall's tests and bench submit, on the headless
// front-end in milliseconds:
//
//   hall_recordings DIR COUNT
//
// DIR/game-N.varrec (N = 1..COUNT): one-minute games at the fastest speed,
//   each started a second later than the one before and with its N-1 first
//   zaps in the Wall Zone, so every one has a run and a score of its own;
// DIR/long.varrec: a 15-minute game;
// DIR/escape.varrec: a game ended by Escape before its time ran out;
// DIR/odd-speed.varrec: a whole game at a speed count the options menu never
//   sets (an OPTIONS.DAT made by hand);
// DIR/guide.varrec: a run of the guide;
// DIR/same-run.varrec: game-1's run written again with other flushes, so
//   other bytes for the same run;
// DIR/tampered.varrec: game-1 with one release of the mouse button moved to
//   the next lane (one byte of input), and the stream compressed again: the
//   game plays on alike, only the mouse cursor stands elsewhere.
// DIR/forged-*.varrec: game-1 as a cheater would copy it to put the same game
//   on the board again: with its screen checks left out (they are optional,
//   and would give a moved mouse cursor away), and one thing changed that
//   the play does not depend on: a release moved one column (column), a
//   press one input poll later (later), one clock reading 1 us on (clock),
//   one on and the next 1 us back (clock-pair), the header's start moved by
//   1 us or to other years (start-microsecond, start-1999, start-2031,
//   start-0000), OPTIONS.DAT written "01,4000" (options), TOPSCORE.DAT
//   without its CR LF (topscore) or with other scores (topscore-others);
//   and forged-checkless.varrec with nothing but the checks left out;
// DIR/dated-1999.varrec, DIR/dated-2031.varrec: game-2 and game-3 (with
//   COUNT >= 3) claiming to have started on 1999-12-18 and 2031-01-01.
// Prints each game's score as "NAME SCORE".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/startup.h"
#include "platform/frontend_main.h"
#include "platform/headless/headless.h"
#include "platform/record/command_line.h"
#include "platform/record/format.h"
#include "state/gamestate.h"
#include "tests/game/flowplayer.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;
using headless::click;
using headless::keyOf;

const Program varmix{"varmix", startUp, {"OPTIONS.DAT", "TOPSCORE.DAT"}, [] { return std::int64_t{game.score}; }};
const Program varguide{"varguide", runViewer, {}};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "hall_recordings: %s\n", why.c_str());
    std::exit(1);
}

// Runs `program` on `frontEnd`, recorded into `path`, in a folder of its own
// that holds `options` as OPTIONS.DAT (and ten zero scores).
void record(const Program& program, headless::HeadlessFrontEnd& frontEnd, const fs::path& path,
            const std::string& options) {
    const fs::path here = fs::current_path();
    const fs::path folder = path.parent_path() / (path.stem().string() + ".run");
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    if (!options.empty()) {
        std::FILE* f = std::fopen("OPTIONS.DAT", "wb");
        std::fputs(options.c_str(), f);
        std::fclose(f);
        f = std::fopen("TOPSCORE.DAT", "wb");
        std::fputs("0,0,0,0,0,0,0,0,0,0\r\n", f);
        std::fclose(f);
    }
    std::string problem;
    int status = 0;
    const std::string target = fs::absolute(path).string();
    fs::remove(target);
    const char* argv[] = {program.name, "--record", target.c_str()};
    auto session = record::CommandLineRun::open(program, 3, const_cast<char**>(argv), problem, status);
    if (!session) fail(problem);
    try {
        session->run(frontEnd, frontEnd);
    } catch (const headless::Stopped& stopped) {
        fail(path.string() + " stopped: " + stopped.reason);
    }
    if (!session->closingMessage().empty()) fail(session->closingMessage());
    fs::current_path(here);
    fs::remove_all(folder);
}

// A game of `options` from the title to QUIT, zapping every run: in the
// Wall Zone for the first `wallZaps`; with `escape`, left by Escape after
// twenty zaps instead.
std::int64_t recordGame(const fs::path& path, const std::string& options, int startSecond, int wallZaps, bool escape) {
    FlowPlayer p({2026, 12, 16, headless::seconds(10 * 3600 + startSecond)});
    for (int i = 0; i < wallZaps; ++i) p.wallZaps.push_back(i);
    p.passTheTitleAndNotice();
    p.whenOptionsMenu(click(0, 19, 29));
    p.whenPlayStarts({}, [&](headless::HeadlessFrontEnd&) { p.zapping = true; });
    if (escape) {
        p.watch = [&](headless::HeadlessFrontEnd& fe) {
            if (p.zaps == 20 && p.zapping) {
                p.zapping = false;
                fe.inject({keyOf("ESC")});
            }
        };
    } else {
        p.when(8, 26, "   C O N G R A T U L A T I O N S   ", {keyOf("SPACE")},
               [&](headless::HeadlessFrontEnd&) { p.zapping = false; });
        p.when(2, 30, "(PLAY)", click(0, 2, 53));  // QUIT
        p.when(3, 24, "T H E   T O P   T E N   S C O R E S", click(0, 23, 77));
    }
    p.when(7, 35, "T H E   E N D", {keyOf("SPACE")});
    record(varmix, p.frontEnd, path, options);
    return game.score;
}

void recordGuide(const fs::path& path) {
    headless::HeadlessFrontEnd frontEnd;
    for (const char* key : {"c", "SPACE", "b", "SPACE", "x", "SPACE", "SPACE"})
        frontEnd.add(headless::Trigger::afterDelay(headless::seconds(2)), {keyOf(key)});
    record(varguide, frontEnd, path, "");
}

std::vector<record::Entry> entriesOf(const fs::path& path, record::Header& header) {
    record::Outcome problem;
    std::optional<record::Reader> reader = record::Reader::load(path.string(), problem);
    if (!reader) fail(problem.text());
    header = reader->header();
    std::vector<record::Entry> entries;
    while (std::optional<record::Entry> entry = reader->next()) entries.push_back(std::move(*entry));
    return entries;
}

// The entries written into `to`, flushed after every one.
void write(const fs::path& to, const record::Header& header, const std::vector<record::Entry>& entries) {
    std::string problem;
    fs::remove(to);
    auto writer = record::Writer::create(to.string(), true, header, problem);
    if (!writer) fail(problem);
    for (const record::Entry& entry : entries) {
        writer->add(entry);
        writer->flush();
    }
    problem = writer->finish();
    if (!problem.empty()) fail(problem);
}

// The release that sets where the mouse cursor stands at the tenth screen
// check moved to the same cell of the next lane: the zaps are the same, the
// game plays on alike, and only the cursor on the checked screen differs.
void tamper(std::vector<record::Entry>& entries) {
    int checks = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind != record::Entry::Kind::check || ++checks < 10) continue;
        for (std::size_t j = i; j-- > 0;)
            for (auto e = entries[j].events.rbegin(); e != entries[j].events.rend(); ++e)
                if (e->kind == platform::InputEvent::Kind::mouseRelease) {
                    e->row += e->row < 23 ? 2 : -2;
                    return;
                }
    }
    fail("no release before the tenth check to move");
}

void dropChecks(std::vector<record::Entry>& entries) {
    std::erase_if(entries, [](const record::Entry& e) { return e.kind == record::Entry::Kind::check; });
}

// The first event of `kind` in an input entry from the `skip`+1-th on, as
// (entry, event) indices.
std::pair<std::size_t, std::size_t> findEvent(const std::vector<record::Entry>& entries,
                                              platform::InputEvent::Kind kind, int skip) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t j = 0; j < entries[i].events.size(); ++j)
            if (entries[i].events[j].kind == kind && skip-- <= 0) return {i, j};
    fail("no such event to forge");
}

void forge(const fs::path& dir, const record::Header& original, const std::vector<record::Entry>& game) {
    using Kind = platform::InputEvent::Kind;
    using Forgery = void (*)(record::Header&, std::vector<record::Entry>&);
    const std::pair<const char*, Forgery> forgeries[] = {
        {"checkless", [](record::Header&, std::vector<record::Entry>&) {}},
        {"column",
         [](record::Header&, std::vector<record::Entry>& e) {
             const auto [i, j] = findEvent(e, Kind::mouseRelease, 3);
             platform::InputEvent& release = e[i].events[j];
             release.column += release.column < 80 ? 1 : -1;
         }},
        {"later",
         [](record::Header&, std::vector<record::Entry>& e) {
             const auto [i, j] = findEvent(e, Kind::mousePress, 3);
             std::size_t next = i + 1;
             while (next < e.size() && e[next].kind != record::Entry::Kind::input) ++next;
             if (next == e.size()) fail("no later poll");
             e[next].events.insert(e[next].events.begin(), e[i].events[j]);
             e[i].events.erase(e[i].events.begin() + static_cast<std::ptrdiff_t>(j));
         }},
        {"clock",
         [](record::Header&, std::vector<record::Entry>& e) {
             std::size_t at = e.size() / 2;
             while (e[at].kind != record::Entry::Kind::now) ++at;
             e[at].time += 1;
         }},
        {"clock-pair",
         [](record::Header&, std::vector<record::Entry>& e) {
             std::size_t at = e.size() / 3;
             while (e[at].kind != record::Entry::Kind::now) ++at;
             e[at].time += 1;
             while (e[++at].kind != record::Entry::Kind::now) {}
             e[at].time -= 1;
         }},
        {"start-microsecond", [](record::Header& h, std::vector<record::Entry>&) { h.started.sinceMidnight += 1; }},
        {"start-1999", [](record::Header& h, std::vector<record::Entry>&) { h.started = {1999, 12, 18, 0}; }},
        {"start-2031", [](record::Header& h, std::vector<record::Entry>&) { h.started = {2031, 1, 1, 0}; }},
        {"start-0000", [](record::Header& h, std::vector<record::Entry>&) { h.started = {0, 1, 1, 0}; }},
        {"options",
         [](record::Header& h, std::vector<record::Entry>&) {
             for (record::DataFileAtStart& f : h.files)
                 if (f.name == "OPTIONS.DAT") f.bytes = "01,4000\r\n";
         }},
        {"topscore",
         [](record::Header& h, std::vector<record::Entry>&) {
             for (record::DataFileAtStart& f : h.files)
                 if (f.name == "TOPSCORE.DAT") f.bytes = "0,0,0,0,0,0,0,0,0,0";
         }},
        {"topscore-others",
         [](record::Header& h, std::vector<record::Entry>&) {
             for (record::DataFileAtStart& f : h.files)
                 if (f.name == "TOPSCORE.DAT") f.bytes = "900000,800000,700000,600000,500000,400000,300000,200000,100,50\r\n";
         }},
    };
    for (const auto& [name, change] : forgeries) {
        record::Header header = original;
        std::vector<record::Entry> entries = game;
        dropChecks(entries);
        change(header, entries);
        write(dir / ("forged-" + std::string(name) + ".varrec"), header, entries);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) fail("usage: hall_recordings DIR COUNT");
    const fs::path dir = fs::absolute(argv[1]);
    const int count = std::atoi(argv[2]);
    fs::create_directories(dir);
    for (int n = 1; n <= count; ++n) {
        const std::string name = "game-" + std::to_string(n) + ".varrec";
        std::printf("%s %lld\n", name.c_str(),
                    static_cast<long long>(recordGame(dir / name, "1,4000\r\n", n, n - 1, false)));
    }
    std::printf("long.varrec %lld\n",
                static_cast<long long>(recordGame(dir / "long.varrec", "15,4000\r\n", 0, 0, false)));
    std::printf("escape.varrec %lld\n",
                static_cast<long long>(recordGame(dir / "escape.varrec", "1,4000\r\n", 0, 0, true)));
    std::printf("odd-speed.varrec %lld\n",
                static_cast<long long>(recordGame(dir / "odd-speed.varrec", "1,4500\r\n", 0, 0, false)));
    recordGuide(dir / "guide.varrec");
    if (count >= 1) {
        record::Header header;
        std::vector<record::Entry> entries = entriesOf(dir / "game-1.varrec", header);
        write(dir / "same-run.varrec", header, entries);
        tamper(entries);
        write(dir / "tampered.varrec", header, entries);
        forge(dir, header, entriesOf(dir / "game-1.varrec", header));
    }
    for (const auto& [n, date] : {std::pair{2, record::WallClock{1999, 12, 18, 0}}, {3, {2031, 1, 1, 0}}}) {
        if (count < n) break;
        record::Header header;
        const std::vector<record::Entry> entries = entriesOf(dir / ("game-" + std::to_string(n) + ".varrec"), header);
        header.started = date;
        write(dir / ("dated-" + std::to_string(date.year) + ".varrec"), header, entries);
    }
    return 0;
}
