// Whole runs of the game on the headless front-end, from the title to the end
// of the program: options, play, the end of a game, the top ten, the data
// files, Time Outs, Escape, failures, and the mends at midnight and for
// Escape in the end-of-game menu.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "state/gamestate.h"
#include "tests/game/flowplayer.h"
#include "tests/support/tempfolder.h"

namespace {

using headless::click;
using headless::keyOf;
using headless::seconds;

// Ten scores from high to low on one line, spaced so that a new score's place is easy to tell.
const std::string oldTable = "10000,9000,8000,7000,6000,5000,4000,3000,2000,1000\r\n";

// A number as the picture "#,###,###" or "###,###" shows it, without padding.
std::string withCommas(long long value) {
    std::string digits = std::to_string(value);
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
    // then 1,234,567. Three digits or fewer get no comma. The value is expected to be zero or
    // more.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}
std::string rightAligned(const std::string& text, int width) {
    // Text wider than the field is returned whole. Without the lower limit of 0, a negative width
    // would turn into a huge unsigned count.
    return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ') + text;
}

// The whole screen as text, for failure messages.
std::string screenText(const headless::HeadlessFrontEnd& fe) { return headless::describeScreen(fe.screen()); }

// How often the end tune (1260, 1530, ... Hz, seven tones) was played.
int endTunes(const std::vector<headless::ToneRecord>& tones) {
    int count = 0;
    // Writing the limit as i + 6 avoids subtracting from an unsigned size, which would wrap for a
    // short list. The tune begins and ends with 1260 Hz, so two played back to back count as two,
    // with no false match across the join.
    for (std::size_t i = 0; i + 6 < tones.size(); ++i) {
        bool tune = true;
        for (std::size_t j = 0; j < 7; ++j) tune = tune && tones[i + j].frequencyHz == (j % 2 == 0 ? 1260 : 1530);
        count += tune ? 1 : 0;
    }
    return count;
}

// The bonus screen's jingle starts with 400 and 525 Hz.
int bonusJingles(const std::vector<headless::ToneRecord>& tones) {
    int count = 0;
    for (std::size_t i = 0; i + 1 < tones.size(); ++i)
        count += tones[i].frequencyHz == 400 && tones[i + 1].frequencyHz == 525 ? 1 : 0;
    return count;
}

// The data files as the test wants them, then the title and the notice.
void startWith(TempFolder& folder, FlowPlayer& p, const std::string& options, const std::string& table = oldTable) {
    // Both files must be in place before p.run() plays the queued cues, because the game reads
    // them during the run.
    folder.write("OPTIONS.DAT", options);
    folder.write("TOPSCORE.DAT", table);
    p.passTheTitleAndNotice();
}

TEST(Flow, OneMinuteAtTheFastestSpeedWithEveryRunZapped) {
    TempFolder folder;
    FlowPlayer p;
    // The file starts with another time and speed than those picked below, so the final 1,4000
    // proves that both menu choices were taken up and saved.
    startWith(folder, p, "5,14000\r\n");
    p.whenOptionsMenu(click(0, 7, 29));                                    // SET NEW GAME TIME
    p.when(3, 26, "S E L E C T   G A M E   T I M E", click(0, 9, 7));      // 01 MIN.
    p.whenOptionsMenu(click(0, 10, 29));                                   // SET NEW GAME SPEED
    p.when(3, 25, "S E L E C T   G A M E   S P E E D", click(0, 19, 67));  // FASTEST
    p.whenOptionsMenu(click(0, 19, 29));                                   // PLAY
    p.wallZaps = {2, 7};
    headless::Micros gameStart = 0;
    // Zapping begins only once play has started. The callbacks run later, inside p.run(), and
    // write to this test's locals, which therefore have to outlive that call.
    p.whenPlayStarts({}, [&](headless::HeadlessFrontEnd& fe) {
        gameStart = fe.now();
        p.zapping = true;
    });
    std::int32_t earned = 0, bonusScore = 0;
    // The points are copied here, while this game's total still stands and before the menu answer
    // starts another game.
    p.when(8, 26, "   C O N G R A T U L A T I O N S   ", {keyOf("SPACE")}, [&](headless::HeadlessFrontEnd& fe) {
        p.zapping = false;
        earned = p.pointsEarned;
        EXPECT_EQ(game.elapsedSeconds, 61) << "the minute runs out in the first pass at 61 s";
        EXPECT_GE(fe.now() - gameStart, seconds(60));
        EXPECT_LT(fe.now() - gameStart, seconds(62));
        EXPECT_EQ(fe.textAt(2, 15, 2), " 1");
        // The status line stops at 1 minute and 00 seconds although 61 seconds have been counted.
        EXPECT_EQ(fe.textAt(2, 23, 2), "00");
        EXPECT_EQ(fe.textAt(16, 26, 34), "  WHICH EARNS YOU A BONUS OF: 05% ");
        // 5 % held in single precision, the bonus in double precision.
        const double bonus = earned * static_cast<double>(0.05f);
        // The single-precision 0.05 lies slightly above the true value, so a half tips upwards:
        // 10010 points give 500.5000075, shown as 501, where the exact 500.5 is a tie.
        const std::string shownBonus = withCommas(std::llround(bonus));
        EXPECT_EQ(fe.textAt(18, 26, 30), "      BONUS POINTS ARE:" + rightAligned(shownBonus, 7)) << screenText(fe);
        EXPECT_EQ(fe.textAt(25, 25, 6), " 1 MIN");
        EXPECT_EQ(fe.textAt(25, 38, 9), rightAligned(shownBonus, 9));
        EXPECT_EQ(fe.textAt(25, 55, 9), rightAligned(withCommas(earned), 9));
        // The unrounded bonus is added first and the sum rounded once. With 10010 points the sum
        // is just over 10510.5 and gives 10511.
        bonusScore = static_cast<std::int32_t>(std::nearbyint(earned + bonus));
    });
    bool optionsAgain = false;
    // The watch is set only at this menu, since the options menu was rightly on screen before the
    // game. From here on, a single sight of it is a failure.
    p.when(2, 30, "(PLAY)", click(0, 2, 31), [&](headless::HeadlessFrontEnd& fe) {
        p.watch = [&](headless::HeadlessFrontEnd& f) {
            optionsAgain = optionsAgain || f.textAt(3, 30, 23) == "G A M E   O P T I O N S";
        };
        EXPECT_EQ(fe.textAt(2, 68, 9), rightAligned(withCommas(bonusScore), 9)) << "the score with the bonus";
    });
    p.when(3, 24, "T H E   T O P   T E N   S C O R E S", click(0, 23, 77), [&](headless::HeadlessFrontEnd& fe) {
        EXPECT_EQ(fe.textAt(7, 25, 9), rightAligned(withCommas(bonusScore), 9)) << "first place";
        EXPECT_EQ(fe.textAt(7, 60, 9), "   10,000");
    });
    // The next game starts at once, without the options menu.
    p.stopWhen(2, 32, "TIME OUTS REMAINING:");
    const auto result = p.run();
    // If a cue was missed, its callback never ran and values such as the score with the bonus are
    // still 0, so the checks below would mean nothing.
    ASSERT_TRUE(p.allCuesSeen()) << result.stopReason << "\n" << screenText(p.frontEnd);
    EXPECT_FALSE(optionsAgain);
    EXPECT_GE(p.zaps, 100);
    // The file check below puts the new score first, which holds only if it beats the old best of
    // 10000.
    EXPECT_GT(earned, 10000);
    EXPECT_EQ(game.score, 0) << "the next game has begun";
    EXPECT_EQ(game.gameMinutes, 1);
    EXPECT_EQ(game.speedCount, 4000);
    // The new score pushes the others down one place and 1000 drops off the end, so the table
    // keeps ten numbers.
    EXPECT_EQ(folder.read("TOPSCORE.DAT"),
              std::to_string(bonusScore) + ",10000,9000,8000,7000,6000,5000,4000,3000,2000\r\n");
    EXPECT_EQ(folder.read("OPTIONS.DAT"), "1,4000\r\n");
}

// A one-minute game at the fastest speed from OPTIONS.DAT, straight to PLAY.
void startAOneMinuteGame(TempFolder& folder, FlowPlayer& p, const std::string& table = oldTable) {
    // The file already holds one minute and the fastest speed, so the two selection menus can be
    // left out.
    startWith(folder, p, "1,4000\r\n", table);
    p.whenOptionsMenu(click(0, 19, 29));
}

bool clearedToWhiteOnBlue(const platform::Screen& screen) {
    // All 2000 cells must be spaces in colour 7 on colour 1. A single leftover character or wrong
    // background gives false.
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            if (!(screen.cell(row, column) == platform::Cell{32, 7, 1, false})) return false;
    return true;
}

TEST(Flow, AfterAWallCrossingTheSummaryLineAndSetupGoesBackToTheOptions) {
    TempFolder folder;
    FlowPlayer p;
    startAOneMinuteGame(folder, p);
    bool noticeAgain = false;
    // Nobody zaps here, so VARMIX reaches the wall and the score stays 0. Column 41 of this menu
    // is SETUP, where column 31 is PLAY.
    p.when(2, 30, "(PLAY)", click(0, 2, 41), [&](headless::HeadlessFrontEnd& fe) {
        EXPECT_GT(game.wallCrossings, 0);
        EXPECT_EQ(fe.textAt(25, 25, 6), " 1 MIN");
        EXPECT_EQ(fe.textAt(25, 55, 9), "        0");
        EXPECT_EQ(fe.screen().cell(25, 25).foreground, 10);
        EXPECT_NE(fe.textAt(8, 26, 35), "   C O N G R A T U L A T I O N S   ") << "no bonus screen";
        // Watching starts after the notice at the beginning has been passed, so only a second
        // showing is caught.
        p.watch = [&](headless::HeadlessFrontEnd& f) {
            noticeAgain = noticeAgain || f.textAt(23, 35, 12) == " (SPACE BAR)";
        };
    });
    p.when(3, 24, "T H E   T O P   T E N   S C O R E S", click(0, 23, 77));
    p.stopWhen(3, 30, "G A M E   O P T I O N S");
    const auto result = p.run();
    EXPECT_TRUE(p.allCuesSeen()) << result.stopReason << "\n" << screenText(p.frontEnd);
    EXPECT_FALSE(noticeAgain) << "the notice is shown once a run";
    // The tones cover the whole run, so this also rules out a bonus screen that came and went
    // between two looks.
    EXPECT_EQ(bonusJingles(p.frontEnd.tones()), 0);
    EXPECT_EQ(endTunes(p.frontEnd.tones()), 1);
}

TEST(Flow, FiveTimeOutsCountDownAndASixthDoesNothing) {
    TempFolder folder;
    FlowPlayer p;
    // Three minutes are needed: the sixth press comes about 61 s into play and the watching goes
    // on for 3 s more, which a one-minute game would not last.
    startWith(folder, p, "3,4000\r\n");
    p.whenOptionsMenu(click(0, 19, 29));
    std::string digits;
    int presses = 0;
    headless::Micros nextPress = 0, stopAt = 0;
    // A right press at a new row every 12 s; a key 2 s into the third Time Out.
    p.whenPlayStarts({}, [&](headless::HeadlessFrontEnd& start) {
        nextPress = start.now() + seconds(1);
        p.watch = [&](headless::HeadlessFrontEnd& fe) {
            const std::string digit = fe.textAt(2, 54, 1);
            // A digit is noted only when it differs from the last one, so the string holds the
            // order of the changes however often the screen is looked at.
            if (digits.empty() || digits.back() != digit[0]) digits += digit;
            if (presses < 6 && fe.now() >= nextPress) {
                // The rows run from 10 to 15, one for each press.
                fe.inject(click(1, 10 + presses, 41));
                ++presses;
                // Script steps wake the virtual clock; they fire in the order added.
                if (presses == 3) fe.add(headless::Trigger::atTime(fe.now() + seconds(2)), {keyOf("a")});
                // Twelve seconds leave room for a whole ten-second Time Out and some play after
                // it, so the pauses stay apart in the list of clicks.
                nextPress = fe.now() + seconds(12);
                fe.add(headless::Trigger::atTime(nextPress), {});
                // Three seconds of play after the last press are enough to show whether it caused
                // a pause.
                if (presses == 6) stopAt = fe.now() + seconds(3);
            }
            if (presses == 6 && fe.now() >= stopAt) fe.stop("done");
        };
    });
    p.run();
    // Five presses take the digit from 5 to 0. The sixth adds nothing, not even a new character.
    EXPECT_EQ(digits, "543210");
    EXPECT_EQ(game.timeOutNumber, 6);
    // The Time Outs are the long gaps between two clicks of VARMIX's steps.
    std::vector<headless::Micros> gaps;
    const auto& tones = p.frontEnd.tones();
    headless::Micros lastClick = -1;
    for (const auto& tone : tones) {
        // Other sounds may fall inside a pause and would split the gap, so only the 13000 Hz
        // clicks of VARMIX's steps are measured. The -1 above means that no click has been seen
        // yet.
        if (tone.frequencyHz != 13000) continue;
        if (lastClick >= 0 && tone.start - lastClick > seconds(1)) gaps.push_back(tone.start - lastClick);
        lastClick = tone.start;
    }
    // The list must have five entries before they are read by index.
    ASSERT_EQ(gaps.size(), 5u) << "five Time Outs, the sixth press takes none";
    // At 18.2 ticks a second, 182 ticks are ten seconds.
    const headless::Micros tenSeconds = platform::ticksToMicros(182);
    // The third gap, index 2, is left out because a key cuts it short. The others may exceed ten
    // seconds by the time between two steps, for which 0.3 s is allowed.
    for (std::size_t i : {0u, 1u, 3u, 4u}) {
        EXPECT_GE(gaps[i], tenSeconds) << "Time Out " << i + 1;
        EXPECT_LT(gaps[i], tenSeconds + seconds(0.3)) << "Time Out " << i + 1;
    }
    // The key comes two seconds after the press. Half a second either way allows for the step in
    // progress.
    EXPECT_GT(gaps[2], seconds(1.5)) << "the key ends the third early";
    EXPECT_LT(gaps[2], seconds(2.5));
    // The run stops three seconds after the sixth press, and a click within its last 0.3 s shows
    // that VARMIX was still moving.
    EXPECT_GT(lastClick, stopAt - seconds(0.3)) << "play went on after the sixth press";
}

// A way of leaving the program. The plan queues the cues that lie between the options menu and the
// end screen, and it is a plain function pointer, so the lambdas below can capture nothing.
struct EscapeCase {
    const char* name;
    void (*plan)(FlowPlayer&);
};

const EscapeCase escapes[] = {
    {"EscapeDuringPlay", [](FlowPlayer& p) { p.whenPlayStarts({keyOf("ESC")}); }},
    {"EscapeDuringATimeOut",
     [](FlowPlayer& p) {
         // Escape ends the ten seconds at once and the same pass ends the program.
         auto timeOutAt = std::make_shared<headless::Micros>(0);
         p.whenPlayStarts(click(1, 12, 41));
         // The digit 4 shows that the Time Out has begun. Both callbacks hold a copy of the shared
         // pointer because they run in p.run(), long after this plan and its locals are gone.
         p.when(2, 54, "4", {keyOf("ESC")}, [timeOutAt](headless::HeadlessFrontEnd& fe) { *timeOutAt = fe.now(); });
         p.when(7, 32, "   T H E   E N D   ", {},
                [timeOutAt](headless::HeadlessFrontEnd& fe) { EXPECT_LT(fe.now() - *timeOutAt, seconds(1)); });
     }},
    {"EscapeInTheOptionsMenu", [](FlowPlayer&) {}},
    {"QuitAtTheEndOfAGame",
     [](FlowPlayer& p) {
         // Without zapping the score stays 0, so the game ends without a bonus and leaves the top
         // ten as it was.
         p.whenPlayStarts({});
         p.when(2, 30, "(PLAY)", click(0, 2, 53));
         p.when(3, 24, "T H E   T O P   T E N   S C O R E S", click(0, 23, 77));
     }},
};

class Leaving : public testing::TestWithParam<EscapeCase> {};

TEST_P(Leaving, ShowsTheEndAndLeavesAClearedBlueScreen) {
    TempFolder folder;
    FlowPlayer p;
    startWith(folder, p, "1,4000\r\n");
    // This case needs its key in the options menu itself, where the others click PLAY. That is why
    // its plan is empty.
    const bool inOptions = std::string(GetParam().name) == "EscapeInTheOptionsMenu";
    p.whenOptionsMenu(inOptions ? std::vector{keyOf("ESC")} : click(0, 19, 29));
    GetParam().plan(p);
    // This cue is queued after the plan's own, so the key that closes the end screen comes last,
    // after the timing check in the Time Out case.
    p.when(7, 32, "   T H E   E N D   ", {keyOf("SPACE")});
    const auto result = p.run();
    EXPECT_TRUE(p.allCuesSeen()) << result.stopReason;
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(clearedToWhiteOnBlue(p.frontEnd.screen())) << screenText(p.frontEnd);
    EXPECT_FALSE(p.frontEnd.mouseCursor().has_value());
    // Leaving early, or quitting with no points, must leave both files with the bytes they started
    // with.
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), oldTable);
    EXPECT_EQ(folder.read("OPTIONS.DAT"), "1,4000\r\n");
}

// The case names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Flow, Leaving, testing::ValuesIn(escapes),
                         [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

// An empty options value means that OPTIONS.DAT is not written at all. The flag tells whether a
// game must be finished before the failure can show.
struct FailureCase {
    const char* name;
    std::optional<std::string> options;
    std::string table;
    bool playsAGame;
    const char* message;
};

// 70000 is above the 16-bit limit of 32767, and 99999999999 above the 32-bit limit of 2147483647.
// With nine scores the tenth read finds the end of the file.
const FailureCase failures[] = {
    {"MissingOptions", std::nullopt, oldTable, false, "File not found"},
    {"OptionsBeyond16Bits", std::string("1,70000\r\n"), oldTable, false, "Overflow"},
    {"NineTopScores", std::string("1,4000\r\n"), "9,8,7,6,5,4,3,2,1\r\n", true, "Input past end of file"},
    {"TopScoreBeyond32Bits", std::string("1,4000\r\n"), "99999999999,9,8,7,6,5,4,3,2,1\r\n", true, "Overflow"},
};

class Failing : public testing::TestWithParam<FailureCase> {};

TEST_P(Failing, EndsWithTheFailureReportAndLeavesTheFilesWhole) {
    const FailureCase& c = GetParam();
    TempFolder folder;
    if (c.options) folder.write("OPTIONS.DAT", *c.options);
    folder.write("TOPSCORE.DAT", c.table);
    FlowPlayer p;
    p.passTheTitleAndNotice();
    // The faulty tables show only after the answer in the end-of-game menu, so those cases play a
    // game through. The faulty options stop the program earlier.
    if (c.playsAGame) {
        p.whenOptionsMenu(click(0, 19, 29));
        p.when(2, 30, "(PLAY)", click(0, 2, 31));
    }
    // The report discards the keys typed before it shows: the key comes at
    // the next look.
    std::string reported;
    p.watch = [&](headless::HeadlessFrontEnd& fe) {
        if (!reported.empty()) {
            fe.inject(keyOf("SPACE"));
            return;
        }
        // The message stands one row above the prompt, so the search starts at row 2 to have a row
        // to read. Only as many characters as the expected message are taken, without the padding
        // behind it.
        for (int row = 2; row <= 25 && reported.empty(); ++row)
            if (fe.textAt(row, 1, 31) == "Hit any key to return to system")
                reported = fe.textAt(row - 1, 1, static_cast<int>(std::string(c.message).size()));
    };
    const auto result = p.run();
    EXPECT_EQ(result.exitStatus, 1) << result.stopReason << "\n" << screenText(p.frontEnd);
    EXPECT_EQ(reported, c.message);
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), c.table);
    std::vector<std::string> names{"OPTIONS.DAT", "TOPSCORE.DAT"};
    if (c.options) {
        EXPECT_EQ(folder.read("OPTIONS.DAT"), *c.options);
    } else {
        names = {"TOPSCORE.DAT"};
    }
    // The whole list of names is compared, so a temporary file left over from saving fails the
    // test, and so does an OPTIONS.DAT created where there was none.
    EXPECT_EQ(folder.names(), names) << "nothing half written is left";
}

INSTANTIATE_TEST_SUITE_P(Flow, Failing, testing::ValuesIn(failures),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(Flow, AGameThatSpansMidnightEndsOnTime) {
    TempFolder folder;
    // The clock starts at 23:59:40 on the last day of the year, so the change of year tells that
    // midnight has gone by.
    FlowPlayer p({2026, 12, 31, seconds(86400 - 20)});
    startAOneMinuteGame(folder, p);
    headless::Micros gameStart = 0;
    p.whenPlayStarts({}, [&](headless::HeadlessFrontEnd& fe) { gameStart = fe.now(); });
    p.stopWhen(2, 30, "(PLAY)", [&](headless::HeadlessFrontEnd& fe) {
        EXPECT_EQ(game.elapsedSeconds, 61);
        EXPECT_GE(fe.now() - gameStart, seconds(60));
        EXPECT_LT(fe.now() - gameStart, seconds(62));
        EXPECT_EQ(fe.clockNow().year, 2027) << "the clock has passed midnight";
        EXPECT_EQ(fe.textAt(2, 15, 2), " 1");
        EXPECT_EQ(fe.textAt(2, 23, 2), "00");
    });
    // If the end of the game never came, the run would stop after 600 s and the unseen cue would
    // fail the test.
    p.frontEnd.timeLimit = seconds(600);
    const auto result = p.run();
    EXPECT_TRUE(p.allCuesSeen()) << result.stopReason << "\n" << screenText(p.frontEnd);
}

// Escape in the end-of-game menu is no answer: the menu is offered again,
// with no second tune and no second bonus, and the score enters the top ten
// once. `earlierPlay` plays a first game answered with PLAY, so that an old
// answer "YES" is at hand.
void escapeAtTheEnd(bool earlierPlay) {
    TempFolder folder;
    FlowPlayer p;
    // With a table of zeros any score above 0 takes first place, and a second entry of the same
    // score would show as a repeat.
    startAOneMinuteGame(folder, p, "0,0,0,0,0,0,0,0,0,0\r\n");
    // The first game is played without zapping, so it brings an end tune but no bonus and no
    // points. The table is still all zeros when the second game begins.
    if (earlierPlay) {
        p.when(2, 30, "(PLAY)", click(0, 2, 31));
        p.when(3, 24, "T H E   T O P   T E N   S C O R E S", click(0, 23, 77));
    }
    p.whenPlayStarts({}, [&](headless::HeadlessFrontEnd&) { p.zapping = true; });
    std::int32_t finalScore = 0;
    bool newGame = false;
    p.when(8, 26, "   C O N G R A T U L A T I O N S   ", {keyOf("SPACE")},
           [&](headless::HeadlessFrontEnd&) { p.zapping = false; });
    p.when(2, 30, "(PLAY)", {keyOf("ESC")}, [&](headless::HeadlessFrontEnd& fe) {
        // The score is read at the menu, so it already includes the bonus and is the number the
        // file must hold.
        finalScore = game.score;
        // Three seconds later the player answers SETUP.
        fe.add(headless::Trigger::atTime(fe.now() + seconds(3)), click(0, 2, 41));
        // A new game would set the score back to 0, so any change after the Escape means that the
        // old answer was acted on.
        p.watch = [&](headless::HeadlessFrontEnd&) { newGame = newGame || game.score != finalScore; };
    });
    p.when(3, 24, "T H E   T O P   T E N   S C O R E S", click(0, 23, 77));
    p.stopWhen(3, 30, "G A M E   O P T I O N S");
    const auto result = p.run();
    ASSERT_TRUE(p.allCuesSeen()) << result.stopReason << "\n" << screenText(p.frontEnd);
    EXPECT_FALSE(newGame) << "no game follows the Escape";
    EXPECT_GT(finalScore, 0);
    // Each finished game plays one tune. A menu offered again by running the end of the game twice
    // would add one more.
    EXPECT_EQ(endTunes(p.frontEnd.tones()), earlierPlay ? 2 : 1);
    // Only the zapped game earns a bonus, so one jingle is right with or without the earlier game.
    EXPECT_EQ(bonusJingles(p.frontEnd.tones()), 1);
    // The score stands once, followed by nine zeros, so the Escape did not enter it a second time.
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), std::to_string(finalScore) + ",0,0,0,0,0,0,0,0,0\r\n");
}

// No answer has been given before in this run, so nothing old can be mistaken for one.
TEST(Flow, EscapeInTheFirstEndOfGameMenuOffersTheMenuAgain) { escapeAtTheEnd(false); }

TEST(Flow, EscapeAfterAnEarlierPlayDoesNotActOnTheOldAnswer) { escapeAtTheEnd(true); }

}  // namespace
