// Running a screen or menu of the game on the headless front-end, as a
// player would: when a text shows, keep a copy of the screen and answer with
// keys or clicks. Shared by the tests of screens/, options/ and scores/; their
// data files live in a TempFolder (tests/support/tempfolder.h).
#pragma once

#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace fixture {

struct Cue {
    int row;
    int column;
    std::string text;  // code page 437
    std::vector<headless::InputEvent> answer;
    std::function<void()> action;  // done when the cue is seen, before the answer
};

class Player {
public:
    explicit Player(headless::WallClock start = {2026, 12, 16, headless::seconds(10 * 3600)}) : frontEnd(start) {
        frontEnd.timeLimit = headless::seconds(900);
        frontEnd.player = [this](headless::HeadlessFrontEnd& fe) { observe(fe); };
    }

    // Once `text` stands at (row, column), after the cues before it: keeps the
    // screen in `shots`, does `action` and sends `answer`.
    void when(int row, int column, const std::string& text, std::vector<headless::InputEvent> answer = {},
              std::function<void()> action = {}) {
        cues_.push_back({row, column, text, std::move(answer), std::move(action)});
    }

    headless::RunResult run(void (*program)()) { return headless::run(frontEnd, program); }

    bool allCuesSeen() const { return next_ == cues_.size(); }

    headless::HeadlessFrontEnd frontEnd;
    std::vector<platform::Screen> shots;

private:
    void observe(headless::HeadlessFrontEnd& fe) {
        if (next_ >= cues_.size()) return;
        const Cue& cue = cues_[next_];
        if (fe.textAt(cue.row, cue.column, static_cast<int>(cue.text.size())) != cue.text) return;
        shots.push_back(fe.screen());
        if (cue.action) cue.action();
        fe.inject(cue.answer);
        ++next_;
    }

    std::vector<Cue> cues_;
    std::size_t next_ = 0;
};

}  // namespace fixture
