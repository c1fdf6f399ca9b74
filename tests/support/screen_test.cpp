// The screen kit itself: it must catch a wrong character, a wrong colour and
// a wrong blink, and take code 0 and the blank as alike exactly as far as
// each likeness says.
#include <gtest/gtest.h>

#include "tests/support/screen.h"

using testkit::ExpectedScreen;
using testkit::Likeness;
using testkit::sameScreen;

namespace {

// Builds the actual side of a comparison: `text` goes in at row 3, column 10, the same spot the
// tests give `ExpectedScreen::text`, and every other cell stays as a new Screen has it.
platform::Screen screenWith(const std::string& text, int foreground, int background) {
    platform::Screen screen;
    screen.moveCursor(3, 10);
    screen.setColour(foreground, background);
    screen.write(text, true);
    return screen;
}

TEST(ScreenKit, MatchesTheSameTextAndColours) {
    ExpectedScreen expected;
    expected.text(3, 10, "AB", 4, 7);
    // Even `exact` must pass, so the untouched cells count too: a new Screen has to hold code 32
    // in 7 on 0, as a default ExpectedScreen does.
    for (Likeness likeness : {Likeness::exact, Likeness::blanksAlike, Likeness::asSeen})
        EXPECT_TRUE(sameScreen(expected, screenWith("AB", 4, 7), likeness));
}

// Each written cell against an expected one, under each likeness.
struct LikenessCase {
    const char* what;
    std::string written;
    int foreground;
    std::string expected;
    int expectedForeground;
    // The verdict `sameScreen` must give under each likeness.
    bool exact, blanksAlike, asSeen;
};

class ScreenKitLikeness : public ::testing::TestWithParam<LikenessCase> {};

TEST_P(ScreenKitLikeness, DecidesWhatCounts) {
    const LikenessCase& c = GetParam();
    ExpectedScreen expected;
    // Background 7 is used on both sides, so only characters, foreground and blink vary. `written`
    // and `expected` need equal lengths, or a leftover cell on background 0 would differ under
    // every likeness.
    expected.text(3, 10, c.expected, c.expectedForeground, 7);
    const platform::Screen actual = screenWith(c.written, c.foreground, 7);
    EXPECT_EQ(static_cast<bool>(sameScreen(expected, actual, Likeness::exact)), c.exact) << c.what;
    EXPECT_EQ(static_cast<bool>(sameScreen(expected, actual, Likeness::blanksAlike)), c.blanksAlike) << c.what;
    EXPECT_EQ(static_cast<bool>(sameScreen(expected, actual, Likeness::asSeen)), c.asSeen) << c.what;
}

// Foreground 20 is 4 blinking (20 & 15 = 4), so the blinking blank differs from its expected cell
// in blink alone: `blanksAlike` rejects it, while `asSeen` compares only the backgrounds of two
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Cells, ScreenKitLikeness,
    ::testing::Values(LikenessCase{"code 0 for a blank", std::string(3, '\0'), 4, "   ", 4, false, true, true},
                      LikenessCase{"a blank in another foreground", "   ", 2, "   ", 4, false, false, true},
                      LikenessCase{"a blinking blank", "   ", 20, "   ", 4, false, false, true},
                      LikenessCase{"a letter in another foreground", "AB", 2, "AB", 4, false, false, false},
                      LikenessCase{"a blinking letter", "AB", 20, "AB", 20, true, true, true}));

struct Mismatch {
    const char* what;
    std::string text;
    int foreground, background;
};

class ScreenKitMismatch : public ::testing::TestWithParam<Mismatch> {};

TEST_P(ScreenKitMismatch, NamesTheRowThatDiffers) {
    ExpectedScreen expected;
    expected.text(3, 10, "AB", 4, 7);
    const Mismatch& m = GetParam();
    // No likeness is passed, so the default `blanksAlike` decides.
    const auto result = sameScreen(expected, screenWith(m.text, m.foreground, m.background));
    EXPECT_FALSE(result) << m.what;
    // The searched words must stay in step with the report text `sameScreen` builds.
    EXPECT_NE(std::string(result.message()).find("row 3 differs"), std::string::npos) << result.message();
}

// Each case but the last departs from "AB" in 4 on 7 by one property; the empty text leaves
// columns 10 and 11 blank.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenKitMismatch,
                         ::testing::Values(Mismatch{"character", "AC", 4, 7}, Mismatch{"foreground", "AB", 5, 7},
                                           Mismatch{"background", "AB", 4, 1}, Mismatch{"blink", "AB", 20, 7},
                                           Mismatch{"missing text", "", 7, 0}));

}  // namespace
