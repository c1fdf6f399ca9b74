// What a replay may cost: the longest honest runs (a 15-minute game at the
// fastest speed with the menus lingered in, the mouse moved all the time,
// several games in a row) replay whole, and recordings made to cost a replay
// far more than those are refused as damaged before any of the replay's work.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "game/startup.h"
#include "platform/headless/headless.h"
#include "platform/record/command_line.h"
#include "platform/record/recorder.h"
#include "platform/record/start.h"
#include "state/gamestate.h"
#include "tests/game/flowplayer.h"
#include "tests/support/tempfolder.h"

namespace {
using headless::click;
using headless::keyOf;
using platform::InputEvent;
using record::Entry;
using record::Verdict;

const Program varmix{"varmix", startUp, {"OPTIONS.DAT", "TOPSCORE.DAT"}, [] { return std::int64_t{game.score}; }};

constexpr platform::Micros minute = 60'000'000;

// A player of whole sessions: answers some screens only after lingering on
// them, and may keep the mouse moving to a new cell at every look.
class SessionPlayer : public FlowPlayer {
public:
    SessionPlayer() { frontEnd.timeLimit = headless::seconds(4 * 3600); }

    void lingerThen(int row, int column, const std::string& text, platform::Micros linger,
                    std::vector<InputEvent> answer) {
        when(row, column, text, {}, [this, linger, answer](headless::HeadlessFrontEnd& fe) {
            held_ = answer;
            releaseAt_ = fe.now() + linger;
        });
    }
    bool movingTheMouse = false;

protected:
    void look(headless::HeadlessFrontEnd& fe) override {
        FlowPlayer::look(fe);
        if (held_ && fe.now() >= releaseAt_) {
            fe.inject(*held_);
            held_.reset();
        }
        if (movingTheMouse) {
            step_ = (step_ + 1) % (80 * 25);
            fe.inject(InputEvent::mouse(InputEvent::Kind::mouseMove, 0, step_ % 80 + 1, step_ / 80 + 1));
        }
    }

private:
    std::optional<std::vector<InputEvent>> held_;
    platform::Micros releaseAt_ = 0;
    int step_ = 0;
};

// `games` 15-minute games at the fastest speed in one run, from the title to
// THE END, lingering `linger` at the title, the options, the top ten and THE END.
std::string recordSession(int games, platform::Micros linger, bool movingTheMouse) {
    TempFolder folder;
    folder.write("OPTIONS.DAT", "15,4000\r\n");
    folder.write("TOPSCORE.DAT", "0,0,0,0,0,0,0,0,0,0\r\n");
    SessionPlayer p;
    p.movingTheMouse = movingTheMouse;
    p.lingerThen(24, 36, "(SPACE BAR)", linger, {keyOf("SPACE")});
    p.when(9, 32, "    VERSION 1.0    ", {keyOf("SPACE")});
    p.when(23, 35, " (SPACE BAR)", {keyOf("SPACE")});
    p.lingerThen(3, 30, "G A M E   O P T I O N S", linger, click(0, 19, 29));
    for (int g = 1; g <= games; ++g) {
        p.whenPlayStarts({}, [&](headless::HeadlessFrontEnd&) { p.zapping = true; });
        p.when(8, 26, "   C O N G R A T U L A T I O N S   ", {keyOf("SPACE")},
               [&](headless::HeadlessFrontEnd&) { p.zapping = false; });
        p.when(2, 30, "(PLAY)", click(0, 2, g < games ? 31 : 53));  // PLAY again, or QUIT
        if (g < games)
            p.when(3, 24, "T H E   T O P   T E N   S C O R E S", click(0, 23, 77));
        else
            p.lingerThen(3, 24, "T H E   T O P   T E N   S C O R E S", linger, click(0, 23, 77));
    }
    p.lingerThen(7, 35, "T H E   E N D", linger, {keyOf("SPACE")});

    std::string problem;
    auto writer = record::Writer::create("run.varrec", true, record::headerFor(varmix), problem);
    EXPECT_TRUE(writer) << problem;
    if (!writer) return {};
    const int status = record::recordRun(varmix.run, p.frontEnd, p.frontEnd, *writer, problem);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(writer->finish(), "");
    EXPECT_TRUE(p.allCuesSeen()) << games << " games";
    return folder.read("run.varrec");
}

std::vector<Entry> entriesOf(const std::string& bytes, record::Header& header) {
    record::Outcome problem;
    std::optional<record::Reader> reader = record::Reader::parse(bytes, problem);
    EXPECT_TRUE(reader) << problem.text();
    if (!reader) return {};
    header = reader->header();
    std::vector<Entry> entries;
    while (std::optional<Entry> e = reader->next()) entries.push_back(std::move(*e));
    return entries;
}

// A recording of the entries `make` hands to the function it is given, in order.
std::string written(const record::Header& header, const std::function<void(const std::function<void(Entry)>&)>& make) {
    TempFolder folder;
    std::string problem;
    auto writer = record::Writer::create("forged.varrec", true, header, problem);
    EXPECT_TRUE(writer) << problem;
    if (!writer) return {};
    make([&](const Entry& e) {
        writer->add(e);
        if (e.kind == Entry::Kind::check) writer->flush();
    });
    EXPECT_EQ(writer->finish(), "");
    return folder.read("forged.varrec");
}

using Put = std::function<void(Entry)>;

// The run's entries with the mouse moved `perSecond` times a recorded second,
// between two cells and back.
auto withMouseMoves(const std::vector<Entry>& run, int perSecond) {
    return [&run, perSecond](const Put& put) {
        std::optional<platform::Micros> now;
        platform::Micros owed = 0;
        bool away = false;
        for (Entry e : run) {
            if (e.kind == Entry::Kind::now) {
                owed += static_cast<platform::Micros>(perSecond) * (e.time - now.value_or(e.time));
                now = e.time;
            } else if (e.kind == Entry::Kind::input && e.events.empty()) {
                for (; owed >= 1'000'000; owed -= 1'000'000, away = !away)
                    e.events.push_back(InputEvent::mouse(InputEvent::Kind::mouseMove, 0, away ? 40 : 41, 12));
            }
            put(std::move(e));
        }
    };
}

// The run's entries again and again, each time later, then its end.
auto repeated(const std::vector<Entry>& run, int times) {
    return [&run, times](const Put& put) {
        platform::Micros offset = 0;
        for (int t = 0; t < times; ++t) {
            platform::Micros last = 0;
            for (Entry e : run) {
                if (e.kind == Entry::Kind::end) continue;
                if (e.kind == Entry::Kind::now) {
                    last = e.time;
                    e.time += offset;
                }
                put(std::move(e));
            }
            offset += last + 1'000'000;
        }
        put(run.back());
    };
}

// The run's start, then a poll every `every` for `length`.
auto idle(const std::vector<Entry>& run, platform::Micros every, platform::Micros length) {
    return [&run, every, length](const Put& put) {
        for (std::size_t i = 0; i < 4; ++i) put(run[i]);
        for (platform::Micros t = every; t <= length; t += every) {
            Entry now;
            now.time = run.front().time + t;
            put(now);
            Entry input;
            input.kind = Entry::Kind::input;
            put(input);
        }
    };
}

}  // namespace

TEST(ReplayCost, TheLongestHonestRunsReplayAndCostlyOnesAreRefusedBeforeTheReplay) {
    const std::string oneGame = recordSession(1, 5 * minute, false);
    record::Header header;
    const std::vector<Entry> game = entriesOf(oneGame, header);
    ASSERT_GT(game.size(), 4u);

    const struct {
        const char* label;
        std::string bytes;
        std::string damage;  // empty: replays whole
    } cases[] = {
        {"a 15-minute game at the fastest speed, five minutes at each of four menus", oneGame, ""},
        {"the same with the mouse on a new cell at every look", recordSession(1, 5 * minute, true), ""},
        {"four 15-minute games in a row, the mouse moving all the time", recordSession(4, minute, true), ""},
        {"the first run with 2,000 mouse moves a second", written(header, withMouseMoves(game, 2000)),
         "it holds more than a run makes in its time"},
        {"the run's polls five times over, nearly three hours", written(header, repeated(game, 5)),
         "it holds more than the 4 million entries and events a recording may"},
        {"a poll a second for six hours", written(header, idle(game, 1'000'000, 6 * 60 * minute)),
         "it lasts longer than the 3 hours a recording may"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("r.varrec", c.bytes);
        headless::HeadlessFrontEnd display;
        const record::ReplayResult result = record::replayFile({varmix}, "r.varrec", display, display, std::nullopt);
        if (c.damage.empty()) {
            EXPECT_EQ(result.verdict, Verdict::whole) << c.label << ": " << result.text();
            continue;
        }
        // A replay reads as it goes: it stops at the limit, or sooner where
        // the forged run parts from what the program does.
        EXPECT_NE(result.verdict, Verdict::whole) << c.label << ": " << result.text();
        // The hall reads it through before it replays: refused there before
        // the program runs.
        record::Outcome refusal;
        std::optional<record::Reader> reader = record::Reader::parse(c.bytes, refusal);
        ASSERT_TRUE(reader) << c.label << ": " << refusal.text();
        const std::optional<record::Outcome> ahead = record::damageIn(std::move(*reader));
        ASSERT_TRUE(ahead) << c.label;
        EXPECT_EQ(ahead->detail, c.damage) << c.label;
    }
}
