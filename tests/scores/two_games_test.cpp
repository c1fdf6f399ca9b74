// Two games ending at the same moment in one folder, each entering its scores
// into TOPSCORE.DAT: every score is kept.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/headless/headless.h"
#include "scores/topscorefile.h"
#include "tests/support/child.h"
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
