// The viewer's flow on the headless front-end, state by state: the title's C
// and X, the rejected keys and their tune, the introduction, every menu
// letter, single pages, the read-all sequence and the exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace viewertest {
namespace {

using headless::typed;
using Screens = std::vector<std::string>;

// Joins the lists end to end in the order given, so that expected tones can be written in parts:
// concat({{850, 850}, rejectTune}) is two confirming tones and then the tune.
std::vector<double> concat(std::initializer_list<std::vector<double>> parts) {
    std::vector<double> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Braces give one element of value 850, where round brackets would give 850 zeros. It is a list so
// that concat and the comparison with frequencies() can take it as it is.
const std::vector<double> confirm = {850};

// Every page letter and the screen it opens from the menu.
const std::vector<char> pageLetters = {'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                                       'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R'};

TEST(ViewerFlow, TitleShowsNoToneAndCGoesToTheIntroduction) {
    ViewerRun s;
    s.type(typed("c"));
    s.run();
    EXPECT_EQ(s.screens, (Screens{"title", "intro"}));
    EXPECT_EQ(s.frequencies(), confirm);  // the introduction's tone only
    EXPECT_FALSE(s.result.exitStatus.has_value());
}

TEST(ViewerFlow, XOnTheTitleLeavesThroughTheExitScreen) {
    ViewerRun s;
    s.type(typed("x")).type("SPACE");
    s.run();
    EXPECT_EQ(s.screens, (Screens{"title", "exit", "blue"}));
    EXPECT_TRUE(s.frontEnd.tones().empty());
    EXPECT_EQ(s.result.exitStatus, 0);
}

// The name becomes part of the test's name, so it must be unique among the values and hold only
// letters, digits or underscores.
struct RejectedKey {
    const char* name;
    std::vector<headless::InputEvent> keys;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of RejectedKey. Without it a failure would show the struct's bytes.
void PrintTo(const RejectedKey& key, std::ostream* out) { *out << key.name; }

class TitleRejects : public testing::TestWithParam<RejectedKey> {};

// C comes a second after the wrong key, when the tune is over. A tick is 1000000 / 18.2065, about
// 54925 microseconds, and each length may be 50 off.
TEST_P(TitleRejects, OneTuneThenStillWaitsForC) {
    ViewerRun s;
    s.type(GetParam().keys).type(typed("c"), 1.0);
    s.run();
    EXPECT_EQ(s.screens, (Screens{"title", "intro"}));
    EXPECT_EQ(s.frequencies(), concat({rejectTune, confirm}));
    // Each tone of the tune lasts one clock tick.
    for (std::size_t i = 0; i < rejectTune.size(); ++i)
        EXPECT_NEAR(s.frontEnd.tones()[i].length, 1e6 / 18.2065, 50) << "tone " << i;
}

INSTANTIATE_TEST_SUITE_P(Keys, TitleRejects,
                         testing::Values(RejectedKey{"ShiftC", typed("C")}, RejectedKey{"ShiftX", typed("X")},
                                         RejectedKey{"Up", {headless::keyOf("UP")}},
                                         RejectedKey{"F1", {headless::keyOf("F1")}},
                                         RejectedKey{"Escape", {headless::keyOf("ESC")}},
                                         RejectedKey{"Enter", {headless::keyOf("ENTER")}},
                                         RejectedKey{"OtherLetter", typed("a")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ViewerFlow, AKeyTypedDuringTheTuneIsReadAfterIt) {
    ViewerRun s;
    // The tune holds the viewer for six ticks; C comes during the second.
    s.type(typed("C")).type(typed("c"), 0.08);
    s.run();
    EXPECT_EQ(s.screens, (Screens{"title", "intro"}));
    // Asserted rather than expected, because tones 6 and 7 are read below: the tune's last tone
    // and the introduction's. The delay of 0.08 s is about one and a half ticks of 0.055 s.
    ASSERT_EQ(s.frequencies(), concat({rejectTune, confirm}));
    const auto& tones = s.frontEnd.tones();
    // C came 0.08 s after Shift+C, which was read before the tune began: the
    // tune was still playing then.
    EXPECT_GT(tones[6].start, tones[0].start + headless::seconds(0.08));
    // The introduction's tone follows the whole tune.
    EXPECT_GE(tones[7].start, tones[6].start + tones[6].length);
}

TEST(ViewerFlow, XOnTheIntroductionSkipsTheMenu) {
    ViewerRun s;
    s.type(typed("c")).type(typed("x")).type("ENTER");
    s.run();
    EXPECT_EQ(s.screens, (Screens{"title", "intro", "exit", "blue"}));
    EXPECT_EQ(s.result.exitStatus, 0);
}

// The two tones are the introduction's and the menu's. They also show that the introduction uses
// the key up: a SPACE passed on to the menu would add the reject tune.
TEST(ViewerFlow, AnyOtherKeyOnTheIntroductionOpensTheMenu) {
    for (const char* key : {"SPACE", "UP", "F10", "ESC", "Q"}) {
        ViewerRun s;
        s.type(typed("c")).type(key);
        s.run();
        EXPECT_EQ(s.screens, (Screens{"title", "intro", "menu"})) << key;
        EXPECT_EQ(s.frequencies(), (std::vector<double>{850, 850})) << key;
    }
}

TEST(ViewerFlow, EveryMenuLetterShowsItsPageThenTheMenuAgain) {
    for (char letter : pageLetters) {
        const std::string page = std::string("page ") + letter;
        ViewerRun s;
        // Adding 32 turns an ASCII capital into its small letter, 'B' (66) into 'b' (98), since
        // the menu takes small letters only. The last SPACE leaves the page.
        s.type(typed("c")).type("SPACE").type(typed(std::string(1, static_cast<char>(letter + 32)))).type("SPACE");
        s.run();
        // Page R chosen alone carries the standard prompt.
        EXPECT_EQ(s.screens, (Screens{"title", "intro", "menu", page, "menu"})) << letter;
        // One tone each for the introduction, the menu, the page and the menu shown again.
        EXPECT_EQ(s.frequencies(), (std::vector<double>{850, 850, 850, 850})) << letter;
    }
}

TEST(ViewerFlow, PageRAloneHasTheStandardPromptOnRow20) {
    ViewerRun s;
    s.type(typed("c")).type("SPACE").type(typed("r"));
    s.run();
    EXPECT_EQ(s.screens.back(), "page R");
    EXPECT_EQ(s.frontEnd.textAt(20, 10, 62), standardPromptText);
}

TEST(ViewerFlow, MenuRejectsSmallLettersAndSpecialKeysWithoutRedrawing) {
    for (const char* key : {"B", "X", "UP", "F5", "ESC", "SPACE", "s", "1"}) {
        ViewerRun s;
        s.type(typed("c")).type("SPACE").type(key);
        s.run();
        EXPECT_EQ(s.screens, (Screens{"title", "intro", "menu"})) << key;
        EXPECT_EQ(s.frequencies(), concat({{850, 850}, rejectTune})) << key;
        // The count kept when the menu was first seen must still hold at the end. Comparing screen
        // names would miss a redraw, as the same menu drawn twice is recorded once.
        EXPECT_EQ(s.frontEnd.screen().changes(), s.changesWhenSeen.back()) << key << ": the menu was redrawn";
    }
}

// The three keys arrive in one step, so the second and third wait while a tune plays. Three tunes
// take 21 ticks, about 1.15 s, which is over before D comes at 2 s.
TEST(ViewerFlow, ThreeWrongKeysOnTheMenuPlayThreeTunesBackToBack) {
    ViewerRun s;
    s.type(typed("c")).type("SPACE").type({headless::keyOf("F2"), headless::keyOf("z"), headless::keyOf("DOWN")});
    s.type(typed("d"), 2.0);
    s.run();
    EXPECT_EQ(s.screens, (Screens{"title", "intro", "menu", "page D"}));
    ASSERT_EQ(s.frequencies(), concat({{850, 850}, rejectTune, rejectTune, rejectTune, confirm}));
    const auto& tones = s.frontEnd.tones();
    // Tones 0 and 1 belong to the introduction and the menu, and the tunes fill 2 to 22. Starting
    // at 3 compares each tune tone with the one before it; tone 23, the page's, is left out.
    for (std::size_t i = 3; i < 23; ++i)
        EXPECT_EQ(tones[i].start, tones[i - 1].start + tones[i - 1].length) << "a gap before tone " << i;
}

// Capital X counts as any other key here; only the small letter leaves.
TEST(ViewerFlow, KeysOnAPageOtherThanXReturnToTheMenu) {
    for (const char* key : {"SPACE", "LEFT", "F12", "ESC", "X", "m"}) {
        ViewerRun s;
        s.type(typed("c")).type("SPACE").type(typed("k")).type(key);
        s.run();
        EXPECT_EQ(s.screens, (Screens{"title", "intro", "menu", "page K", "menu"})) << key;
    }
}

TEST(ViewerFlow, XOnASinglePageLeaves) {
    ViewerRun s;
    s.type(typed("c")).type("SPACE").type(typed("g")).type(typed("x")).type("SPACE");
    s.run();
    EXPECT_EQ(s.screens, (Screens{"title", "intro", "menu", "page G", "exit", "blue"}));
    EXPECT_EQ(s.result.exitStatus, 0);
}

// A opens page B and each SPACE moves on one page, so X is read on page D. No key follows on the
// exit screen, so the run stops there and "blue" never comes.
TEST(ViewerFlow, XOnTheThirdPageOfReadAllLeaves) {
    ViewerRun s;
    s.type(typed("c")).type("SPACE").type(typed("a")).type("SPACE").type("SPACE").type(typed("x"));
    s.run();
    EXPECT_EQ(s.screens, (Screens{"title", "intro", "menu", "page B", "page C", "page D", "exit"}));
}

TEST(ViewerFlow, ReadAllShowsSeventeenPagesAndEndsWithoutTheMenu) {
    ViewerRun s;
    s.type(typed("c")).type("SPACE").type(typed("a"));
    // Seventeen keys for seventeen pages: the first leaves B, the last leaves R for the exit
    // screen. SPACE and RIGHT take turns to show that either moves on.
    for (int i = 0; i < 17; ++i) s.type(i % 2 == 0 ? "SPACE" : "RIGHT");
    s.type("ENTER");  // the exit screen's key
    s.run();
    Screens expected = {"title", "intro", "menu"};
    for (char letter : pageLetters) expected.push_back(std::string("page ") + letter);
    expected.back() = "page R, any key";  // page R keeps its own prompt here
    expected.push_back("exit");
    expected.push_back("blue");
    EXPECT_EQ(s.screens, expected);
    // Nineteen tones: the introduction, the menu and seventeen pages. The exit screen adds none.
    EXPECT_EQ(s.frequencies(), std::vector<double>(19, 850));
    EXPECT_EQ(s.result.exitStatus, 0);
}

TEST(ViewerFlow, TheLastScreenIsClearedWhiteOnBlue) {
    ViewerRun s;
    s.type(typed("x")).type(typed("q"));
    s.run();
    ASSERT_EQ(s.result.exitStatus, 0);
    const Screen& screen = s.frontEnd.screen();
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            // ASSERT leaves the test at the first wrong cell; otherwise one wrong colour could
            // report up to 2000 failures. The foreground is checked too, though a blank cell does
            // not show it.
            const Cell& cell = screen.cell(row, column);
            ASSERT_EQ(cell.character, ' ') << row << "," << column;
            ASSERT_EQ(cell.foreground, 7) << row << "," << column;
            ASSERT_EQ(cell.background, 1) << row << "," << column;
            ASSERT_FALSE(cell.blink);
        }
}

TEST(ViewerFlow, TheExitScreenTakesAnyKeyIncludingSpecialOnes) {
    for (const char* key : {"F1", "UP", "ESC", "x", "SPACE"}) {
        ViewerRun s;
        s.type(typed("x")).type(key);
        s.run();
        EXPECT_EQ(s.screens, (Screens{"title", "exit", "blue"})) << key;
        EXPECT_EQ(s.result.exitStatus, 0) << key;
    }
}

}  // namespace
}  // namespace viewertest
