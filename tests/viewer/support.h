// Helpers for the viewer's tests: the expected screens of its backgrounds,
// written from their layout tables with the screen kit
// (tests/support/screen.h); the screens named by their texts; and runs of the
// viewer on the headless front-end with a trace of the screens it waited on.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/support/screen.h"

namespace viewertest {

using platform::Cell;
using platform::Screen;

// Code page 437 characters of the layouts.
inline constexpr char lightShade = '\xB0', mediumShade = '\xB1', darkShade = '\xB2', fullBlock = '\xDB';

// The viewer's screens are compared as the eye sees them
// (testkit::Likeness::asSeen): a blank cell shows only its background.
using testkit::blankOn;
using testkit::ExpectedScreen;
using testkit::Likeness;
using testkit::sameCell;
using testkit::sameScreen;

// The fixtures of the backgrounds.
ExpectedScreen outerFrameScreen();       // white screen, red double frame
ExpectedScreen titleBackgroundScreen();  // the outer frame and the two title boxes with their shadows
ExpectedScreen pageBackgroundScreen();   // black screen, shaded red border

// Runs `routine` to its end on the headless front-end; the screen it leaves.
Screen drawnBy(void (*routine)());
// Runs `routine` until `text` stands at (row, column); the screen then.
Screen drawnUntil(void (*routine)(), int row, int column, const std::string& text);

// The screens of the viewer by name: "title", "intro", "menu", "page B" to
// "page Q", "page R" (with the standard prompt), "page R, any key" (with its
// own), "exit", "blue" (the cleared white-on-blue screen) or "unknown".
std::string screenName(const Screen& screen);

// The fixed texts that name the screens.
inline constexpr std::string_view titlePromptText = "C = TO CONTINUE   - OR -   X = EXIT TO DOS";
inline constexpr std::string_view standardPromptText = "             HIT SPACE BAR  - OR -  HIT X TO EXIT             ";
inline constexpr std::string_view anyKeyPromptText = "                     HIT ANY KEY TO EXIT                      ";
inline constexpr std::string_view exitPromptText = "HIT ANY KEY TO RETURN TO DOS";

// The headings of pages B to O as the page catalogue gives them; P and Q
// name their own subjects.
extern const std::vector<std::pair<char, std::string_view>> catalogueHeadings;

inline const std::vector<double> rejectTune = {1260, 1530, 1260, 1530, 1260, 1530, 1260};

// A run of the viewer: keys typed at intervals, the screens it waited on.
class ViewerRun {
public:
    ViewerRun();

    // Types `keys` `delaySeconds` after the previous keys (or the start).
    ViewerRun& type(std::vector<headless::InputEvent> keys, double delaySeconds = 0.5);
    ViewerRun& type(const std::string& keyName, double delaySeconds = 0.5);  // headless::keyOf names

    // Runs the viewer until it ends, or a few seconds after the last keys.
    void run();

    // Each screen the viewer showed, in order, without repeats in a row.
    std::vector<std::string> screens;
    // The screen's change count when each entry of `screens` was first seen.
    std::vector<std::uint64_t> changesWhenSeen;
    headless::RunResult result;
    headless::HeadlessFrontEnd frontEnd;

    std::vector<double> frequencies() const;
};

}  // namespace viewertest
