// A long run of the game, from the title through two games to the end of the
// program, recorded whole: every tone with its time, the last screen, the
// data files and the time taken. Any change to the order of polls, tones and
// screen writes, or to the time the game sees, shows in the record.
#include <gtest/gtest.h>

#include "tests/game/flowplayer.h"
#include "tests/support/golden.h"
#include "tests/support/tempfolder.h"

namespace {

using headless::click;
using headless::keyOf;

TEST(Preservation, TwoGamesFromTheTitleToTheEndPlayAsRecorded) {
    TempFolder folder;
    folder.write("OPTIONS.DAT", "5,14000\r\n");
    folder.write("TOPSCORE.DAT", "10000,9000,8000,7000,6000,5000,4000,3000,2000,1000\r\n");
    FlowPlayer p;
    p.passTheTitleAndNotice();
    p.whenOptionsMenu(click(0, 7, 29));                                    // SET NEW GAME TIME
    p.when(3, 26, "S E L E C T   G A M E   T I M E", click(0, 9, 7));      // 01 MIN.
    p.whenOptionsMenu(click(0, 10, 29));                                   // SET NEW GAME SPEED
    p.when(3, 25, "S E L E C T   G A M E   S P E E D", click(0, 19, 67));  // FASTEST
    p.whenOptionsMenu(click(0, 19, 29));                                   // PLAY
    // The first game: a Time Out at once, then every run zapped, two of them
    // in the Wall Zone.
    p.wallZaps = {1, 4};
    p.whenPlayStarts(click(1, 12, 41), [&](headless::HeadlessFrontEnd&) { p.zapping = true; });
    p.when(8, 26, "   C O N G R A T U L A T I O N S   ", {keyOf("SPACE")},
           [&](headless::HeadlessFrontEnd&) { p.zapping = false; });
    p.when(2, 30, "(PLAY)", click(0, 2, 31));
    p.when(3, 24, "T H E   T O P   T E N   S C O R E S", click(0, 23, 77));
    // The second game: nothing zapped, so VARMIX crosses the wall; then SETUP,
    // the top ten, the options menu and Escape.
    p.when(2, 30, "(PLAY)", click(0, 2, 41));
    p.when(3, 24, "T H E   T O P   T E N   S C O R E S", click(0, 23, 77));
    p.whenOptionsMenu({keyOf("ESC")});
    p.when(7, 32, "   T H E   E N D   ", {keyOf("SPACE")});
    const headless::RunResult result = p.run();
    EXPECT_TRUE(p.allCuesSeen()) << result.stopReason << "\n" << headless::describeScreen(p.frontEnd.screen());
    EXPECT_EQ(result.exitStatus, 0);

    std::string record = "exit status: " + std::to_string(result.exitStatus.value_or(-1)) + "\n";
    record += "time: " + std::to_string(result.elapsed) + " us\n";
    record += "TOPSCORE.DAT: " + folder.read("TOPSCORE.DAT") + "\n";
    record += "OPTIONS.DAT: " + folder.read("OPTIONS.DAT") + "\n";
    record += "screen:\n" + headless::describeScreen(p.frontEnd.screen());
    record += "tones:\n" + headless::describeTones(p.frontEnd.tones());
    expectGolden(VARMIX_GOLDEN_DIR "/two_games.txt", record);
}

}  // namespace
