// Without its font the window program stops before it opens anything.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/window/window.h"

namespace {
bool ran = false;
void program() {
    ran = true;
    endProgram();
}
}  // namespace

TEST(RunInWindow, AMissingFontIsSaidPlainlyAndEndsWithStatusOne) {
    const std::string path = "/nonexistent/consolefonts/default8x16.psf.gz";
    testing::internal::CaptureStderr();
    const int status = window::runInWindow("varmix", program, path);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(said.rfind("varmix: ", 0), 0u) << said;
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find("console-data"), std::string::npos) << said;
    EXPECT_EQ(said.back(), '\n');
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
}
