// Whether a mouse is present: terminfo and the terminal's answers.
#include <gtest/gtest.h>

#include "platform/terminal/probe.h"

namespace {

TEST(Probe, MousePresent) {
    using terminal::TerminalAnswers;
    struct Case {
        bool terminfo;
        std::optional<int> mode1000;
        bool deviceAttributes;
        bool present;
    };
    const Case cases[] = {
        {true, 2, true, true},  // xterm: mode 1000 known, reset
        {true, 1, true, true},
        {true, 3, true, true},               // permanently set
        {true, 0, true, false},              // mode 1000 not recognised
        {true, 4, true, false},              // permanently reset
        {true, std::nullopt, true, true},    // tmux: no DECRQM answer, DA1 only
        {true, std::nullopt, false, false},  // a terminal that answers nothing
        {false, 2, true, false},             // TERM=vt100: terminfo knows no mouse
    };
    for (const Case& c : cases) {
        TerminalAnswers answers;
        answers.mouseMode = c.mode1000;
        answers.deviceAttributes = c.deviceAttributes;
        EXPECT_EQ(terminal::mousePresent(c.terminfo, answers), c.present)
            << c.terminfo << " " << c.mode1000.value_or(-1) << " " << c.deviceAttributes;
    }
}

}  // namespace
