// The viewer read from the title through every page to its exit, recorded
// whole: the last screen, every tone and the time taken, compared with the
// record of the same run kept in a golden file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/headless/scenario.h"
#include "tests/support/golden.h"
#include "viewer/viewer.h"

namespace {

TEST(Preservation, EveryPageReadAsRecorded) {
    std::ifstream file(VARMIX_VIEWER_SCENARIOS "/read_all.scn", std::ios::binary);
    ASSERT_TRUE(file);
    headless::Scenario scenario =
        headless::parseScenario({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
    headless::HeadlessFrontEnd frontEnd(scenario.start);
    frontEnd.idleLimit = scenario.idle;
    for (auto& step : scenario.steps) frontEnd.add(std::move(step));
    const headless::RunResult result = headless::run(frontEnd, runViewer);
    EXPECT_EQ(result.exitStatus, 0) << result.stopReason;

    std::string record = "exit status: " + std::to_string(result.exitStatus.value_or(-1)) + "\n";
    record += "time: " + std::to_string(result.elapsed) + " us\n";
    record += "screen:\n" + headless::describeScreen(frontEnd.screen());
    record += "tones:\n" + headless::describeTones(frontEnd.tones());
    expectGolden(VARMIX_GOLDEN_DIR "/read_all.txt", record);
}

}  // namespace
