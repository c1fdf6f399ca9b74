// Without its font the window program stops before it opens anything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/window/window.h"

namespace {
// Shared by both tests: it turns true only if program is called, so false afterwards shows that
// the run stopped first.
bool ran = false;
void program() {
    ran = true;
    endProgram();
}
}  // namespace

TEST(RunInWindow, AMissingFontIsSaidPlainlyAndEndsWithStatusOne) {
    const std::string path = "/nonexistent/consolefonts/default8x16.psf.gz";
    testing::internal::CaptureStderr();
    const int status = window::runInWindow({.name = "varmix", .run = program}, path);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(ran);
    // Searching backwards from position 0 can match only there, so this tests for a prefix.
    EXPECT_EQ(said.rfind("varmix: ", 0), 0u) << said;
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find("console-data"), std::string::npos) << said;
    EXPECT_EQ(said.back(), '\n');
    // The first newline is also the last character, so the message is a single line.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
}

// Without a display (no X server, no Wayland) the program says so and stops.
TEST(RunInWindow, NoDisplayIsSaidPlainlyAndEndsWithStatusOne) {
    // With the font missing, the run would end at that error, also with status 1, and not reach
    // the display.
    if (!std::filesystem::exists(window::consoleFontPath)) GTEST_SKIP() << "console-data is not installed";
    struct Unset {
        std::string name;
        std::optional<std::string> value;
        explicit Unset(const char* n) : name(n) {
            // Copied before unsetenv, which may invalidate the pointer. A variable that was not
            // set leaves value empty, and the destructor then restores nothing.
            if (const char* v = std::getenv(n)) value = v;
            unsetenv(n);
        }
        ~Unset() {
            if (value) setenv(name.c_str(), value->c_str(), 1);
        }
    };
    const Unset display("DISPLAY");
    const Unset wayland("WAYLAND_DISPLAY");
    // SDL_VIDEODRIVER could select a driver that needs no display, such as dummy.
    const Unset driver("SDL_VIDEODRIVER");
    ran = false;
    testing::internal::CaptureStderr();
    const int status =
        window::runInWindow({.name = "varguide", .run = program, .usesMouse = false}, window::consoleFontPath);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(ran);
    EXPECT_NE(said.find("varguide: cannot open a window: no X11 or Wayland display"), std::string::npos) << said;
    EXPECT_EQ(said.find("sound"), std::string::npos) << "the sound device is not opened: " << said;
}
