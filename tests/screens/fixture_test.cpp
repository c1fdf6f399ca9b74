// The screen fixture itself: it must catch a wrong character, a wrong colour
// and a wrong blink, and take code 0 and the blank as the same empty cell.
#include <gtest/gtest.h>

#include "tests/screens/fixture.h"

using fixture::ExpectedScreen;
using fixture::sameScreen;

namespace {

// Checks sameScreen against a real platform::Screen: a short text is written at row 3, column 10
// and compared with an ExpectedScreen filled at the same cells. Matching cases must pass, and each
// mismatch case must fail with a message that names the row.
platform::Screen screenWith(const std::string& text, int foreground, int background) {
    platform::Screen screen;
    screen.moveCursor(3, 10);
    screen.setColour(foreground, background);
    screen.write(text, true);
    return screen;
}

TEST(ScreenFixture, MatchesTheSameTextAndColours) {
    ExpectedScreen expected;
    expected.text(3, 10, "AB", 4, 7);
    EXPECT_TRUE(sameScreen(expected, screenWith("AB", 4, 7)));
}

TEST(ScreenFixture, CodeZeroIsABlankCell) {
    ExpectedScreen expected;
    expected.run(3, 10, 3, ' ', 4, 7);
    // The count form of std::string is needed here, since a literal of zero bytes would end at its
    // first one and write nothing.
    EXPECT_TRUE(sameScreen(expected, screenWith(std::string(3, '\0'), 4, 7)));
}

struct Mismatch {
    const char* what;
    std::string text;
    int foreground, background;
};

class ScreenFixtureMismatch : public ::testing::TestWithParam<Mismatch> {};

TEST_P(ScreenFixtureMismatch, NamesTheRowThatDiffers) {
    ExpectedScreen expected;
    expected.text(3, 10, "AB", 4, 7);
    const Mismatch& m = GetParam();
    const auto result = sameScreen(expected, screenWith(m.text, m.foreground, m.background));
    EXPECT_FALSE(result) << m.what;
    // sameScreen prints rows with two digits, so row 3 is reported as "row 03".
    EXPECT_NE(std::string(result.message()).find("row 03"), std::string::npos) << result.message();
}

// Foreground 20 is 16 + 4, the blinking form of the expected 4.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenFixtureMismatch,
                         ::testing::Values(Mismatch{"character", "AC", 4, 7}, Mismatch{"foreground", "AB", 5, 7},
                                           Mismatch{"background", "AB", 4, 1}, Mismatch{"blink", "AB", 20, 7},
                                           Mismatch{"missing text", "", 7, 0}));

}  // namespace
