// The top ten on the headless front-end: TOPSCORE.DAT rewritten, the screen
// against its table, its two exits, and the failure report for a bad file.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/headless/headless.h"
#include "scores/toptenscreen.h"
#include "state/gamestate.h"
#include "tests/support/player.h"
#include "tests/support/screen.h"

using testkit::ExpectedScreen;
using testkit::sameScreen;
using testkit::Player;
using headless::click;
using headless::keyOf;

namespace {

// Runs updateTopTen on a scripted front-end and checks what it leaves behind: the cells on the
// screen, the bytes of TOPSCORE.DAT, and whether and how the call came back. A test writes the
// file, sets newScore, adds cues that send keys or clicks once a given text is on the screen, and
// then runs enterScore. The globals newScore and returned carry the score in and the outcome out,
// and SetUp resets them before each test. The heading is both part of the expected picture and the
// text that the cues wait for.
const std::string heading = "T H E   T O P   T E N   S C O R E S";
// Already in the form the program writes, ten numbers on one line ended by CR LF, so it can stand
// as both the file before and the file after when a score does not enter.
const std::string thousands = "10000,9000,8000,7000,6000,5000,4000,3000,2000,1000\r\n";

// enterScore takes no arguments, so the score reaches it through this variable, which must be set
// before player.run.
std::int32_t newScore = 0;
// Becomes true only once updateTopTen has come back. It stays false when the failure report ends
// the program or the time limit stops the run, which is how the tests tell those endings from a
// normal exit.
bool returned = false;

void enterScore() {
    updateTopTen(newScore);
    returned = true;
    // The colour left in force is black on white.
    moveCursor(1, 1);
    // The letter takes on the colour in force, so its cell shows what updateTopTen left set. It is
    // written after the screen has closed, so it is not in the shot taken while the table was
    // showing.
    writeText("Z", stay);
}

// The globals outlive a single test, so they are reset here; otherwise a true left in returned by
// an earlier test could hide a call that never came back.
class TopTenScreen : public ::testing::Test {
protected:
    void SetUp() override {
        game = GameState{};
        newScore = 0;
        returned = false;
    }
    TempFolder folder;
    Player player;
};

// Each place's score as the file holds it, formatted "#,###,###".
ExpectedScreen topTenScreen(const std::string (&scores)[10]) {
    // The tenth label is one character longer than the others and starts one column earlier, at 48
    // instead of 49, so that its colon still falls in column 58 like those above it.
    const char* labels[] = {"1ST PLACE:", "2ND PLACE:", "3RD PLACE:", "4TH PLACE:", "5TH PLACE:",
                            "6TH PLACE:", "7TH PLACE:", "8TH PLACE:", "9TH PLACE:", "10TH PLACE:"};
    ExpectedScreen e;
    e.frame(2, 20, 43, 3, 14, 6, ExpectedScreen::singleLine);
    e.text(3, 21, "*", 14, 6);
    e.text(3, 61, "*", 14, 6);
    e.text(3, 24, heading, 0, 6);
    const int tops[] = {6, 10, 14, 18, 22};
    for (int place = 1; place <= 10; ++place) {
        // Two places share a row of boxes, the odd one on the left. Place 7 gives (7 - 1) / 2 = 3,
        // so its box starts at row 18 and column 10; place 8 has the same row and column 45.
        const int top = tops[(place - 1) / 2];
        const bool left = place % 2 == 1;
        const int from = left ? 10 : 45;
        e.frame(top, from, 28, 3, 14, 6, ExpectedScreen::singleLine);
        e.text(top + 1, left ? 11 : 46, "*", 14, 6);
        e.text(top + 1, left ? 36 : 71, "*", 14, 6);
        e.text(top + 1, left ? 14 : (place == 10 ? 48 : 49), labels[place - 1], 0, 6);
        e.text(top + 1, left ? 25 : 60, scores[place - 1], 0, 6);
    }
    e.frame(22, 76, 3, 3, 4, 0, ExpectedScreen::singleLine);
    e.text(23, 77, "\xFB", 15, 0);
    return e;
}

// 70000 ranks between 1234567 and 5000, so the picture differs from the file as written before the
// run: 5000 and 900 each move down one place and one of the zeros drops out.
TEST_F(TopTenScreen, ShowsTheTableAsTheFileNowHoldsIt) {
    folder.write("TOPSCORE.DAT", "1234567,5000,900,0,0,0,0,0,0,0\r\n");
    newScore = 70000;
    // The position has to be caught by the cue while the screen is showing, because after the run
    // the cursor is hidden and there is nothing left to read.
    std::optional<headless::CellPosition> cursorShown;
    player.when(3, 24, heading, {keyOf("ESC")},
                [&](headless::HeadlessFrontEnd&) { cursorShown = player.frontEnd.mouseCursor(); });
    const auto result = player.run(enterScore);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    ASSERT_EQ(player.shots.size(), 1u);
    EXPECT_TRUE(sameScreen(topTenScreen({"1,234,567", "   70,000", "    5,000", "      900", "        0", "        0",
                                         "        0", "        0", "        0", "        0"}),
                           player.shots[0]));
    // The mouse cursor waits at row 20, column 77, and is hidden afterwards.
    ASSERT_TRUE(cursorShown.has_value());
    EXPECT_EQ(cursorShown->row, 20);
    EXPECT_EQ(cursorShown->column, 77);
    EXPECT_EQ(player.frontEnd.mouseCursor(), std::nullopt);
    EXPECT_TRUE(returned);
    const platform::Cell& z = player.frontEnd.screen().cell(1, 1);
    EXPECT_EQ(z.foreground, 0);
    EXPECT_EQ(z.background, 7);
}

struct FileCase {
    std::string before;
    std::int32_t score;
    std::string after;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base. The other parameterised
// fixtures built on TopTenScreen do the same.
class TopTenFile : public TopTenScreen, public ::testing::WithParamInterface<FileCase> {};

// The file is rewritten on every call, whether or not the score entered.
TEST_P(TopTenFile, IsRewrittenAsOneLine) {
    folder.write("TOPSCORE.DAT", GetParam().before);
    newScore = GetParam().score;
    player.when(3, 24, heading, {keyOf("ESC")});
    const auto result = player.run(enterScore);
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_EQ(folder.read("TOPSCORE.DAT"), GetParam().after);
}

// Where the file before equals the file after, a run that wrote nothing would pass too. The case
// with two lines and an eleventh number shows the rewriting: its score of 0 does not enter, yet
// the bytes must change.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopTenFile,
    ::testing::Values(FileCase{thousands, 20000, "20000,10000,9000,8000,7000,6000,5000,4000,3000,2000\r\n"},
                      FileCase{thousands, 9000, "10000,9000,9000,8000,7000,6000,5000,4000,3000,2000\r\n"},
                      FileCase{thousands, 1500, "10000,9000,8000,7000,6000,5000,4000,3000,2000,1500\r\n"},
                      FileCase{thousands, 1000, thousands}, FileCase{thousands, 999, thousands},
                      FileCase{thousands, 0, thousands},
                      // Numbers after the tenth and other line breaks are read past and dropped.
                      FileCase{"10000,9000,8000\r\n7000,6000,5000,4000,3000,2000,1000,77\r\n", 0, thousands},
                      FileCase{"0,0,0,0,0,0,0,0,0,0\r\n", 0, "0,0,0,0,0,0,0,0,0,0\r\n"},
                      FileCase{"0,0,0,0,0,0,0,0,0,0\r\n", 5, "5,0,0,0,0,0,0,0,0,0\r\n"},
                      FileCase{"0,0,0,0,0,0,0,0,0,0\r\n", -3, "0,0,0,0,0,0,0,0,0,0\r\n"}));

struct ExitCase {
    int row, column;
    bool ends;
};

class TopTenExit : public TopTenScreen, public ::testing::WithParamInterface<ExitCase> {};

// Rows 22 to 24, columns 75 to 79: the tick box and one column on each side.
TEST_P(TopTenExit, OnlyAClickNearTheTickEndsTheScreen) {
    folder.write("TOPSCORE.DAT", thousands);
    // A click that misses leaves the screen waiting for input, so the limit is what stops such a
    // run. It then has no exit status, unlike a run whose program ended.
    player.frontEnd.timeLimit = headless::seconds(60);
    player.when(3, 24, heading, click(0, GetParam().row, GetParam().column));
    const auto result = player.run(enterScore);
    EXPECT_EQ(returned, GetParam().ends);
    EXPECT_EQ(result.exitStatus.has_value(), GetParam().ends) << result.stopReason;
}

// The four corners of the area must end the screen, and cells just outside it, in rows 21 and 25
// and in columns 74 and 80, must not. Row 7, column 14 is the first place's label, far from the
// tick.
INSTANTIATE_TEST_SUITE_P(Cells, TopTenExit,
                         ::testing::Values(ExitCase{23, 77, true}, ExitCase{22, 75, true}, ExitCase{22, 79, true},
                                           ExitCase{24, 75, true}, ExitCase{24, 79, true}, ExitCase{23, 76, true},
                                           ExitCase{21, 77, false}, ExitCase{25, 77, false}, ExitCase{23, 74, false},
                                           ExitCase{23, 80, false}, ExitCase{7, 14, false}, ExitCase{21, 75, false}));

TEST_F(TopTenScreen, OtherKeysAndTheRightButtonDoNotEndIt) {
    folder.write("TOPSCORE.DAT", thousands);
    player.frontEnd.timeLimit = headless::seconds(60);
    std::vector<headless::InputEvent> others{keyOf(" "), keyOf("ENTER"), keyOf("F1"), keyOf("x")};
    // The right button is pressed on the tick itself, where a left click would end the screen, so
    // the button is the only difference. A click is a sequence of events, and all of them are
    // appended.
    const auto right = click(1, 23, 77);
    others.insert(others.end(), right.begin(), right.end());
    player.when(3, 24, heading, others);
    const auto result = player.run(enterScore);
    EXPECT_FALSE(result.exitStatus.has_value());
    EXPECT_FALSE(returned);
}

// The press count is not looked at: a press on the tick made before the
// screen was shown ends it at once.
TEST_F(TopTenScreen, AnEarlierPressOnTheTickEndsItAtOnce) {
    folder.write("TOPSCORE.DAT", thousands);
    // The click comes at time 0, while the program is still in its one-second wait, so it is over
    // before updateTopTen starts. No other input follows, so the run can end normally only if that
    // press is taken.
    player.frontEnd.add(headless::Trigger::atTime(0), click(0, 23, 78));
    const auto result = player.run([] {
        waitSeconds(1);
        enterScore();
    });
    ASSERT_EQ(result.exitStatus, 0) << result.stopReason;
    EXPECT_TRUE(returned);
}

// An empty bytes string stands for a missing file, so a file of zero length cannot be expressed as
// a case here.
struct BadFileCase {
    const char* what;
    std::string bytes;  // empty: no file at all
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadFileCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.what; }

class TopTenBadFile : public TopTenScreen, public ::testing::WithParamInterface<BadFileCase> {};

// A bad file ends the program with the failure report, before any table is
// shown, and is left as it was.
TEST_P(TopTenBadFile, EndsWithTheFailureReportAndKeepsTheFile) {
    const BadFileCase& c = GetParam();
    if (!c.bytes.empty()) folder.write("TOPSCORE.DAT", c.bytes);
    newScore = 50000;
    // The report waits for a key pressed after it appeared.
    player.when(2, 1, "Hit any key to return to system");
    player.when(2, 1, "Hit any key to return to system", {keyOf(" ")});
    const auto result = player.run(enterScore);
    EXPECT_EQ(result.exitStatus, 1) << c.what << ": " << result.stopReason;
    // Only as many cells as the message has letters are compared, so whatever follows it on row 1
    // is not checked.
    EXPECT_EQ(player.frontEnd.textAt(1, 1, static_cast<int>(c.message.size())), c.message) << c.what;
    EXPECT_FALSE(returned);
    // For a missing file, keeping it as it was means that the failed run must not create one.
    if (c.bytes.empty())
        EXPECT_FALSE(folder.exists("TOPSCORE.DAT"));
    else
        EXPECT_EQ(folder.read("TOPSCORE.DAT"), c.bytes) << c.what;
}

// Cut to 32 bits, 4294967296 would become 0 and 2147483648 would become -2147483648, both usable
// scores; the report must come instead. One stands in the tenth place and the other in the first,
// so both ends of the line are covered.
INSTANTIATE_TEST_SUITE_P(
    Files, TopTenBadFile,
    ::testing::Values(BadFileCase{"missing", "", "File not found"},
                      BadFileCase{"nine numbers", "9,8,7,6,5,4,3,2,1\r\n", "Input past end of file"},
                      BadFileCase{"empty line", "\r\n", "Input past end of file"},
                      BadFileCase{"beyond 32 bits", "10000,9000,8000,7000,6000,5000,4000,3000,2000,4294967296\r\n",
                                  "Overflow"},
                      BadFileCase{"first beyond 32 bits", "2147483648,0,0,0,0,0,0,0,0,0\r\n", "Overflow"}));

}  // namespace
