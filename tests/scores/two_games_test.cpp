// Two games ending at the same moment in one folder, each entering its scores
// into TOPSCORE.DAT: every score is kept.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/datafile.h"
#include "platform/headless/headless.h"
#include "scores/topscorefile.h"
#include "tests/support/child.h"
#include "tests/support/player.h"
#include "tests/support/tempfolder.h"

namespace {

std::int32_t firstScore = 0;

// Five games' worth of scores in a row, as fast as they can go.
void enterFiveScores() {
    for (std::int32_t i = 0; i < 5; ++i) enterTopTen(firstScore + i);
    endProgram();
}

std::function<std::string()> game(const StartingGate& gate, std::int32_t first) {
    return [&gate, first] {
        gate.wait();
        firstScore = first;
        headless::HeadlessFrontEnd frontEnd;
        const headless::RunResult result = headless::run(frontEnd, enterFiveScores);
        if (result.exitStatus != 0) return "ended with " + frontEnd.textAt(1, 1, 40);
        return std::string("done");
    };
}

}  // namespace

TEST(TwoGames, EndingTogetherKeepEveryScore) {
    TempFolder folder;
    for (int round = 0; round < 30; ++round) {
        folder.write("TOPSCORE.DAT", "0,0,0,0,0,0,0,0,0,0\r\n");
        StartingGate gate;
        Child first(game(gate, 1000)), second(game(gate, 2000));
        gate.go();
        ASSERT_EQ(first.result(), "done") << "round " << round;
        ASSERT_EQ(second.result(), "done") << "round " << round;
        ASSERT_EQ(folder.read("TOPSCORE.DAT"), "2004,2003,2002,2001,2000,1004,1003,1002,1001,1000\r\n")
            << "round " << round;
        ASSERT_EQ(folder.names(), std::vector<std::string>{"TOPSCORE.DAT"});
    }
}

// A game that stops with the failure report while it holds the table (here
// a table too short to read) lets go of it at once: another game does not
// wait for this player's key.
TEST(TwoGames, AFailureReportLetsGoOfTheTable) {
    TempFolder folder;
    folder.write("TOPSCORE.DAT", "1,2\r\n");
    std::string otherGame;
    testkit::Player player;
    player.when(2, 1, "Hit any key to return to system", {}, [&](headless::HeadlessFrontEnd&) {
        Child other([] { return platform::holdFile("TOPSCORE.DAT").holds() ? "held" : "not held"; },
                    {.deadlineSeconds = 10});
        otherGame = other.result();
    });
    // The report takes a key pressed after it appeared.
    player.when(2, 1, "Hit any key to return to system", {headless::keyOf(" ")});
    const auto result = player.run([] { enterTopTen(500); });
    EXPECT_EQ(result.exitStatus, 1) << result.stopReason;
    EXPECT_EQ(otherGame, "held");
}
