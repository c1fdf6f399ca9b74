// Recorded runs on the headless front-end played again: the same screens,
// tones, exit status, data files and score; a replay that no longer matches
// stops at the first difference; a cut recording replays up to its cut; the
// player's own files are never touched; kept recordings are named by date and
// score and never replace each other.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/startup.h"
#include "platform/datafile.h"
#include "platform/headless/headless.h"
#include "platform/headless/scenario.h"
#include "platform/record/builtin_inflate.h"
#include "platform/record/command_line.h"
#include "platform/record/replayer.h"
#include "state/gamestate.h"
#include "tests/game/flowplayer.h"
#include "tests/support/tempfolder.h"
#include "viewer/viewer.h"

namespace {
using headless::click;
using headless::HeadlessFrontEnd;
using headless::keyOf;

const Program varmix{"varmix", startUp, {"OPTIONS.DAT", "TOPSCORE.DAT"}, [] { return std::int64_t{game.score}; }};
const Program varguide{"varguide", runViewer, {}};

const char* const zeros = "0,0,0,0,0,0,0,0,0,0\r\n";

// A run as the player saw it.
struct Seen {
    std::string screen;
    std::vector<headless::ToneRecord> tones;
    std::optional<int> exitStatus;
    std::string options, topScores;
    std::int64_t score = 0;
};

// Tones compared by pitch, length and the gaps between them: a replay counts
// time from its first recorded moment.
void expectSameTones(const std::vector<headless::ToneRecord>& a, const std::vector<headless::ToneRecord>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].frequencyHz, b[i].frequencyHz) << i;
        EXPECT_EQ(a[i].length, b[i].length) << i;
        if (i > 0) {
            EXPECT_EQ(a[i].start - a[i - 1].start, b[i].start - b[i - 1].start) << i;
        }
    }
}

// Runs `program` recorded into `path` as its command line asks, on
// `frontEnd`, in the current folder.
Seen recordRun(const Program& program, HeadlessFrontEnd& frontEnd, const std::string& path) {
    std::string problem;
    int status = 0;
    const char* argv[] = {program.name, "--record", path.c_str()};
    auto session = record::CommandLineRun::open(program, 3, const_cast<char**>(argv), problem, status);
    EXPECT_TRUE(session) << problem;
    Seen seen;
    if (!session) return seen;
    try {
        seen.exitStatus = session->run(frontEnd, frontEnd);
    } catch (const headless::Stopped&) {
    }
    EXPECT_EQ(session->closingMessage(), "");
    seen.screen = headless::describeScreen(frontEnd.screen());
    seen.tones = frontEnd.tones();
    std::string ignored;
    seen.options = platform::readWholeFile("OPTIONS.DAT", ignored).value_or("absent");
    seen.topScores = platform::readWholeFile("TOPSCORE.DAT", ignored).value_or("absent");
    seen.score = program.score ? program.score() : 0;
    return seen;
}

struct Replayed {
    Seen seen;
    record::ReplayResult result;
};

Replayed replay(const Program& program, const std::string& bytes) {
    record::Outcome problem;
    auto reader = record::Reader::parse(bytes, problem);
    EXPECT_TRUE(reader) << problem.text();
    Replayed r;
    r.seen.options = r.seen.topScores = "absent";
    if (!reader) return r;
    HeadlessFrontEnd display;
    r.result = record::replayInMemory(program, *reader, display, display, std::nullopt);
    r.seen.screen = headless::describeScreen(display.screen());
    r.seen.tones = display.tones();
    r.seen.exitStatus = r.result.programStatus;
    for (const auto& file : r.result.files) {
        const std::string bytes = file.present ? file.bytes : "absent";
        (file.name == "OPTIONS.DAT" ? r.seen.options : r.seen.topScores) = bytes;
    }
    r.seen.score = program.score ? program.score() : 0;
    return r;
}

void expectSameRun(const Seen& recorded, const Seen& replayed) {
    EXPECT_EQ(recorded.screen, replayed.screen);
    expectSameTones(recorded.tones, replayed.tones);
    EXPECT_EQ(recorded.exitStatus, replayed.exitStatus);
    EXPECT_EQ(recorded.options, replayed.options);
    EXPECT_EQ(recorded.topScores, replayed.topScores);
    EXPECT_EQ(recorded.score, replayed.score);
}

// A one-minute game at the fastest speed with every run zapped, the top ten
// entered, then QUIT: a whole run that ends by itself.
std::string recordAWholeGame(TempFolder& folder, Seen& seen) {
    folder.write("OPTIONS.DAT", "1,4000\r\n");
    folder.write("TOPSCORE.DAT", zeros);
    FlowPlayer p;
    p.passTheTitleAndNotice();
    p.whenOptionsMenu(click(0, 19, 29));
    p.whenPlayStarts({}, [&](HeadlessFrontEnd&) { p.zapping = true; });
    p.when(8, 26, "   C O N G R A T U L A T I O N S   ", {keyOf("SPACE")},
           [&](HeadlessFrontEnd&) { p.zapping = false; });
    p.when(2, 30, "(PLAY)", click(0, 2, 53));  // QUIT
    p.when(3, 24, "T H E   T O P   T E N   S C O R E S", click(0, 23, 77));
    p.when(7, 35, "T H E   E N D", {keyOf("SPACE")});
    seen = recordRun(varmix, p.frontEnd, "game.varrec");
    EXPECT_EQ(seen.exitStatus, 0) << seen.screen;
    EXPECT_GT(seen.score, 10000);
    EXPECT_NE(seen.topScores, zeros);
    return folder.read("game.varrec");
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What a reader with `inflater` makes of a recording: every entry, then how it
// ended; or why it refused the file.
std::string readThrough(const std::string& bytes, std::unique_ptr<record::Inflater> inflater) {
    record::Outcome refusal;
    auto reader = record::Reader::parse(bytes, refusal, std::move(inflater));
    if (!reader) return "refused: " + refusal.text();
    std::ostringstream seen;
    while (auto e = reader->next())
        seen << static_cast<int>(e->kind) << ' ' << e->time << ' ' << e->events.size() << ' ' << e->check << ' '
             << e->value << '\n';
    seen << (reader->ending() ? reader->ending()->text() : "whole");
    return seen.str();
}

std::string lastLine(const std::string& text) { return text.substr(text.rfind('\n') + 1); }
}  // namespace

TEST(Replay, AWholeGamePlaysAgainToTheSameEndWithFilesOfItsOwn) {
    Seen recorded;
    std::string bytes;
    {
        TempFolder folder;
        bytes = recordAWholeGame(folder, recorded);
    }
    EXPECT_LT(bytes.size(), 200'000u) << "a minute's game";
    TempFolder player;
    player.write("OPTIONS.DAT", "15,18000\r\n");
    player.write("TOPSCORE.DAT", "9,8,7,6,5,4,3,2,1,0\r\n");
    game = GameState{};
    const Replayed replayed = replay(varmix, bytes);
    EXPECT_EQ(replayed.result.verdict, record::Verdict::whole) << replayed.result.text();
    EXPECT_EQ(replayed.result.exitStatus(), 0);
    expectSameRun(recorded, replayed.seen);
    EXPECT_EQ(player.read("OPTIONS.DAT"), "15,18000\r\n") << "the player's own files stay as they were";
    EXPECT_EQ(player.read("TOPSCORE.DAT"), "9,8,7,6,5,4,3,2,1,0\r\n");
    EXPECT_EQ(player.names(), (std::vector<std::string>{"OPTIONS.DAT", "TOPSCORE.DAT"}));
}

// The scenario files of both programs, recorded on the headless front-end: each
// replays to the same screen, tones and files, up to where its script stopped.
TEST(Replay, TheScenarioGamesPlayAgainAlike) {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {GAME_SCENARIOS, VIEWER_SCENARIOS})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".scn") files.push_back(entry.path());
    ASSERT_GE(files.size(), 3u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const headless::Scenario scenario = headless::parseScenario(fileText(file.string()));
        const Program& program = scenario.program == "varmix" ? varmix : varguide;
        Seen recorded;
        std::string bytes;
        {
            TempFolder folder;
            if (&program == &varmix) {
                folder.write("OPTIONS.DAT", "1,4000\r\n");
                folder.write("TOPSCORE.DAT", zeros);
            }
            HeadlessFrontEnd frontEnd(scenario.start);
            frontEnd.mouse = scenario.mouse;
            frontEnd.idleLimit = scenario.idle;
            for (const auto& step : scenario.steps) frontEnd.add(step);
            recorded = recordRun(program, frontEnd, "s.varrec");
            bytes = folder.read("s.varrec");
        }
        TempFolder elsewhere;
        const Replayed replayed = replay(program, bytes);
        // A scenario stopped by its script ends the recording without an end
        // mark: it matched up to there, but is no whole replay.
        const record::Verdict expected = recorded.exitStatus ? record::Verdict::whole : record::Verdict::cutShort;
        EXPECT_EQ(replayed.result.verdict, expected) << replayed.result.text();
        if (!recorded.exitStatus) {
            EXPECT_EQ(replayed.result.text().rfind("the recording has no end mark at ", 0), 0u)
                << replayed.result.text();
            EXPECT_EQ(replayed.result.exitStatus(), 3);
        }
        expectSameRun(recorded, replayed.seen);
    }
}

// Keys with modifiers held among them (Shift-Tab, Shift+F1, Ctrl+F1, Alt+F1)
// replay as they were pressed.
TEST(Replay, TheViewerPlaysAgainAlike) {
    TempFolder folder;
    HeadlessFrontEnd frontEnd;
    for (const char* key :
         {"SHIFT+TAB", "SHIFT+F1", "CTRL+F1", "ALT+F1", "c", "SPACE", "b", "SHIFT+TAB", "SPACE", "x", "SPACE", "SPACE"})
        frontEnd.add(headless::Trigger::afterDelay(headless::seconds(2)), {keyOf(key)});
    const Seen recorded = recordRun(varguide, frontEnd, "v.varrec");
    EXPECT_EQ(recorded.exitStatus, 0) << recorded.screen;
    const Replayed replayed = replay(varguide, folder.read("v.varrec"));
    EXPECT_EQ(replayed.result.verdict, record::Verdict::whole) << replayed.result.text();
    expectSameRun(recorded, replayed.seen);
}

// The recording rewritten with one screen checksum changed: the replay stops
// at that check and says when; a recording cut short replays up to its cut.
TEST(Replay, AChangedChecksumStopsAtTheFirstDifferenceAndACutRecordingAtItsCut) {
    Seen recorded;
    std::string bytes;
    TempFolder folder;
    bytes = recordAWholeGame(folder, recorded);

    record::Outcome refusal;
    auto reader = record::Reader::parse(bytes, refusal);
    ASSERT_TRUE(reader) << refusal.text();
    std::string problem;
    std::vector<record::Entry> entries;
    while (auto e = reader->next()) entries.push_back(*e);
    int checks = 0;
    platform::Micros first = -1, changedAt = 0;
    for (auto& e : entries) {
        if (e.kind == record::Entry::Kind::now) {
            if (first < 0) first = e.time;
            changedAt = e.time - first;
        }
        if (e.kind == record::Entry::Kind::check && ++checks == 30) {
            e.check ^= 1;
            break;
        }
    }
    ASSERT_EQ(checks, 30);
    {
        auto writer = record::Writer::create("changed.varrec", true, reader->header(), problem);
        ASSERT_TRUE(writer) << problem;
        for (const auto& e : entries) writer->add(e);
        ASSERT_EQ(writer->finish(), "");
    }
    const Replayed changed = replay(varmix, folder.read("changed.varrec"));
    EXPECT_EQ(changed.result.verdict, record::Verdict::differs);
    EXPECT_EQ(changed.result.exitStatus(), 1);
    EXPECT_FALSE(changed.result.programStatus);
    EXPECT_EQ(changed.result.text(), "the replay differs from the recording at " + record::momentText(changedAt) +
                                         ": the screen is not the one recorded");

    const Replayed cut = replay(varmix, bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(cut.result.verdict, record::Verdict::cutShort);
    EXPECT_EQ(cut.result.exitStatus(), 3);
    EXPECT_FALSE(cut.result.programStatus);
    EXPECT_EQ(cut.result.text().rfind("the recording is cut short at ", 0), 0u) << cut.result.text();
    EXPECT_GT(cut.result.elapsed, headless::seconds(10));
}

// A recording of the first format, made before a special key kept its
// modifier, with Shift-Tab and Shift+F1 pressed on the title, replays whole.
TEST(Replay, ARecordingOfTheFirstFormatStillPlaysToItsEnd) {
    TempFolder elsewhere;
    HeadlessFrontEnd display;
    const record::ReplayResult result = record::replayFile(
        {varmix, varguide}, RECORD_FIXTURES "/varguide-format-1.varrec", display, display, std::nullopt);
    EXPECT_EQ(result.verdict, record::Verdict::whole) << result.text();
    EXPECT_EQ(result.programStatus, 0);
    EXPECT_GT(result.elapsed, headless::seconds(6));
}

// Every way a replay of a file ends is a verdict with its own exit status:
// only a whole, matching replay is 0; one that matched up to a cut is 3.
TEST(Replay, EveryWayAReplayEndsHasItsVerdictAndStatus) {
    TempFolder folder;
    HeadlessFrontEnd frontEnd;
    for (const char* key : {"c", "SPACE", "x", "SPACE", "SPACE"})
        frontEnd.add(headless::Trigger::afterDelay(headless::seconds(2)), {keyOf(key)});
    const Seen recorded = recordRun(varguide, frontEnd, "v.varrec");
    ASSERT_EQ(recorded.exitStatus, 0) << recorded.screen;
    const std::string whole = folder.read("v.varrec");
    const std::size_t head = std::string(record::signature).size();
    std::string newer = whole;
    newer[head] = static_cast<char>(record::formatVersion + 1);
    std::string badChecksum = whole;
    badChecksum.back() ^= 0x55;  // the stream's checksum is its last four bytes
    // The viewer's recording replayed by a program of the same name that
    // does something else.
    const Program impostor{"varguide", startUp, {}};
    using record::Verdict;
    const struct {
        const char* label;
        std::string bytes;  // empty: no such file
        std::vector<Program> programs;
        Verdict verdict;
        int status;
        std::string text;  // the start of the verdict's line
    } cases[] = {
        {"whole", whole, {varmix, varguide}, Verdict::whole, 0, "the replay matches the recording to its end at "},
        {"cut",
         whole.substr(0, whole.size() * 2 / 3),
         {varguide},
         Verdict::cutShort,
         3,
         "the recording is cut short at "},
        {"wrong checksum", badChecksum, {varguide}, Verdict::damaged, 1, "the recording is damaged at "},
        {"another program's", whole, {varmix}, Verdict::otherProgram, 1, "a recording of an unknown program varguide"},
        {"played by an impostor", whole, {impostor}, Verdict::differs, 1, "the replay differs from the recording at "},
        {"newer",
         newer,
         {varguide},
         Verdict::newerFormat,
         1,
         "a recording of a newer format (" + std::to_string(record::formatVersion + 1) + ")"},
        {"no recording", "program varguide\n", {varguide}, Verdict::notRecording, 1, "not a VARMIX recording"},
        {"missing", "", {varguide}, Verdict::cannotReplay, 1, "cannot read missing.varrec: "},
    };
    for (const auto& c : cases) {
        const std::string name = c.bytes.empty() ? "missing.varrec" : "case.varrec";
        if (!c.bytes.empty()) folder.write(name, c.bytes);
        HeadlessFrontEnd display;
        const record::ReplayResult result = record::replayFile(c.programs, name, display, display, std::nullopt);
        EXPECT_EQ(result.verdict, c.verdict) << c.label << ": " << result.text();
        EXPECT_EQ(result.exitStatus(), c.status) << c.label;
        EXPECT_EQ(result.text().rfind(c.text, 0), 0u) << c.label << ": " << result.text();
        EXPECT_EQ(result.text().find('\n'), std::string::npos) << c.label;
        EXPECT_EQ(result.programStatus.has_value(), c.verdict == Verdict::whole) << c.label;
    }
}

TEST(Replay, ARecordingOfTheOtherProgramIsRefused) {
    const record::Header header{"varguide", "1.0", {}, {}};
    EXPECT_EQ(record::unfitFor(varmix, header).value_or(record::Outcome{}).text(),
              "a recording of varguide, not of varmix");
    const record::Header strange{"varmix", "1.0", {}, {{"EVIL.DAT", true, "x"}}};
    EXPECT_EQ(record::unfitFor(varmix, strange).value_or(record::Outcome{}).text(),
              "a damaged recording: it holds a file varmix does not use");
    EXPECT_FALSE(record::unfitFor(varmix, record::Header{"varmix", "1.0", {}, {{"TOPSCORE.DAT", false, ""}}}));
}

TEST(CommandLine, TakesTheRecordingOptionsAndRefusesTheRest) {
    using Mode = record::CommandLine::Mode;
    const std::string speedTakes = "--speed takes a decimal number from 0.1 to 1000, not ";
    const struct {
        std::vector<const char*> args;
        std::optional<Mode> mode;
        std::string path;
        double speed;
        std::string problem;
    } cases[] = {
        {{}, Mode::play, "", 1, ""},
        {{"--record", "a.varrec"}, Mode::record, "a.varrec", 1, ""},
        {{"--recordings", "dir"}, Mode::keep, "dir", 1, ""},
        {{"--replay", "a.varrec"}, Mode::replay, "a.varrec", 1, ""},
        {{"--replay", "a.varrec", "--speed", "4"}, Mode::replay, "a.varrec", 4, ""},
        {{"--speed", "0.5", "--replay", "a"}, Mode::replay, "a", 0.5, ""},
        {{"--speed", "2"}, std::nullopt, "", 0, "--speed goes with --replay"},
        {{"--replay", "a", "--speed", "0.1"}, Mode::replay, "a", 0.1, ""},
        {{"--replay", "a", "--speed", "1000"}, Mode::replay, "a", 1000, ""},
        {{"--replay", "a", "--speed", "0.25"}, Mode::replay, "a", 0.25, ""},
        {{"--replay", "a", "--speed", "0002.50"}, Mode::replay, "a", 2.5, ""},
        {{"--replay", "a", "--speed", ".5"}, std::nullopt, "", 0, speedTakes + "\".5\""},
        {{"--replay", "a", "--speed", "5."}, std::nullopt, "", 0, speedTakes + "\"5.\""},
        {{"--replay", "a", "--speed", "1.2.3"}, std::nullopt, "", 0, speedTakes + "\"1.2.3\""},
        {{"--replay", "a", "--speed", "2,5"}, std::nullopt, "", 0, speedTakes + "\"2,5\""},
        {{"--replay", "a", "--speed", "-5"}, std::nullopt, "", 0, speedTakes + "\"-5\""},
        {{"--replay", "a", "--speed", "99999999999999999999"},
         std::nullopt,
         "",
         0,
         speedTakes + "\"99999999999999999999\""},
        {{"--replay", "a", "--speed", "0"}, std::nullopt, "", 0, speedTakes + "\"0\""},
        {{"--replay", "a", "--speed", "1000.5"}, std::nullopt, "", 0, speedTakes + "\"1000.5\""},
        {{"--replay", "a", "--speed", "2x"}, std::nullopt, "", 0, speedTakes + "\"2x\""},
        {{"--replay", "a", "--speed", "nan"}, std::nullopt, "", 0, speedTakes + "\"nan\""},
        {{"--replay", "a", "--speed", "inf"}, std::nullopt, "", 0, speedTakes + "\"inf\""},
        {{"--replay", "a", "--speed", " 5"}, std::nullopt, "", 0, speedTakes + "\" 5\""},
        {{"--replay", "a", "--speed", "5 "}, std::nullopt, "", 0, speedTakes + "\"5 \""},
        {{"--replay", "a", "--speed", "+5"}, std::nullopt, "", 0, speedTakes + "\"+5\""},
        {{"--replay", "a", "--speed", "0x10"}, std::nullopt, "", 0, speedTakes + "\"0x10\""},
        {{"--replay", "a", "--speed", "1e2"}, std::nullopt, "", 0, speedTakes + "\"1e2\""},
        {{"--replay", "a", "--speed", "4\x1b[2J"}, std::nullopt, "", 0, speedTakes + "\"4\\x1b[2J\""},
        {{"--\x1b[31m"},
         std::nullopt,
         "",
         0,
         "unknown argument --\\x1b[31m; use --record FILE, --recordings DIR, or --replay FILE [--speed N]"},
        {{"--record"},
         std::nullopt,
         "",
         0,
         "--record needs a value; use --record FILE, --recordings DIR, or --replay FILE [--speed N]"},
        {{"--record", "a", "--replay", "b"},
         std::nullopt,
         "",
         0,
         "only one of --record, --recordings and --replay at a time"},
        {{"-x"},
         std::nullopt,
         "",
         0,
         "unknown argument -x; use --record FILE, --recordings DIR, or --replay FILE [--speed N]"},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv{const_cast<char*>("varmix")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        std::string problem;
        const auto line = record::parseCommandLine(static_cast<int>(argv.size()), argv.data(), problem);
        const std::string label = c.args.empty() ? "(none)" : c.args[0];
        ASSERT_EQ(line.has_value(), c.mode.has_value()) << label << " " << problem;
        EXPECT_EQ(problem, c.problem) << label;
        if (!line) {
            // The program stops there, with status 2 and the same words.
            int status = 0;
            std::string said;
            EXPECT_FALSE(record::CommandLineRun::open(varmix, static_cast<int>(argv.size()), argv.data(), said, status))
                << label;
            EXPECT_EQ(status, 2) << label;
            EXPECT_EQ(said, c.problem) << label;
            continue;
        }
        EXPECT_EQ(line->mode, *c.mode) << label;
        EXPECT_EQ(line->path, c.path) << label;
        EXPECT_EQ(line->speed, c.speed) << label;
    }
}

// Two games kept in one folder within the same second: each under its own
// name with the date and its score, the first never replaced. The folder and
// the one it is in are made by the first.
TEST(KeptRecordings, AreNamedByDateAndScoreAndNeverReplaced) {
    TempFolder folder;
    folder.write("OPTIONS.DAT", "1,4000\r\n");
    for (int run = 0; run < 2; ++run) {
        HeadlessFrontEnd frontEnd;
        frontEnd.mouse = false;
        frontEnd.add(headless::Trigger::whenText(7, 24, "       L O S T     M O U S E       "), {keyOf("SPACE")});
        frontEnd.add(headless::Trigger::whenText(7, 24, "             S O R R Y             "), {keyOf("SPACE")});
        std::string problem;
        int status = 0;
        const char* argv[] = {"varmix", "--recordings", "games/kept"};
        auto session = record::CommandLineRun::open(varmix, 3, const_cast<char**>(argv), problem, status);
        ASSERT_TRUE(session) << problem;
        game.score = 0;
        EXPECT_EQ(session->run(frontEnd, frontEnd), 0);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("games/kept"))
        names.push_back(entry.path().filename());
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) {
        EXPECT_EQ(name.rfind("varmix-20", 0), 0u) << name;
        EXPECT_NE(name.find("-score-0"), std::string::npos) << name;
        EXPECT_EQ(name.find("unfinished"), std::string::npos) << name;
        EXPECT_EQ(name.substr(name.size() - 7), ".varrec") << name;
    }
}

// The web page reads recordings with its own inflater: every recording, whole,
// cut anywhere, with a byte changed anywhere, or inflating past what a run
// makes, reads entry for entry to the same verdict as with zlib.
TEST(Replay, ThePagesInflaterReadsEveryRecordingAsZlibDoes) {
    Seen recorded;
    TempFolder folder;
    const std::string bytes = recordAWholeGame(folder, recorded);
    std::vector<std::pair<std::string, std::string>> cases{{"whole", bytes}};
    const std::size_t step = bytes.size() / 97 + 1;
    // Every byte of the signature and the header, then bytes all through.
    for (std::size_t at = 0; at < bytes.size(); at += at < 64 ? 1 : step) {
        cases.emplace_back("cut at " + std::to_string(at), bytes.substr(0, at));
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ (1 << (at % 8)));
        cases.emplace_back("byte " + std::to_string(at) + " changed", changed);
    }
    // Input of thousands of keys ten seconds apart: more than a run makes.
    record::Header header{"varguide", "1.0", {2026, 12, 17, 0}, {}};
    {
        std::string problem;
        auto writer = record::Writer::create("bomb.varrec", true, header, problem);
        ASSERT_TRUE(writer) << problem;
        record::Entry keys;
        keys.kind = record::Entry::Kind::input;
        keys.events.assign(4096, platform::InputEvent{});
        record::Entry now;
        for (int i = 0; i < 1000; ++i) {
            now.time = i * 10'000'000LL;
            writer->add(now);
            writer->add(keys);
        }
        ASSERT_EQ(writer->finish(), "");
    }
    cases.emplace_back("a bomb", folder.read("bomb.varrec"));

    std::vector<std::string> endings;
    for (const auto& [name, file] : cases) {
        const std::string byZlib = readThrough(file, record::makeInflater());
        ASSERT_EQ(readThrough(file, std::make_unique<record::BuiltinInflate>()), byZlib) << name;
        const std::string ending = lastLine(byZlib);
        endings.push_back(ending);
        if (name == "whole") {
            EXPECT_EQ(ending, "whole");
        } else if (name == "a bomb") {
            EXPECT_EQ(ending.substr(ending.find(':')),
                      ": it holds more than the 4 million entries and events a recording may");
        }
    }
    for (const char* expected : {"the recording is cut short at ", "the recording is damaged at ",
                                 "refused: not a VARMIX recording", "refused: a damaged recording"})
        EXPECT_TRUE(std::any_of(endings.begin(), endings.end(), [&](const std::string& e) {
            return e.starts_with(expected);
        })) << expected;
}
