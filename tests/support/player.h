// Playing a program, or a part of one, on the headless front-end as a player
// would: when a text stands on the screen, keep a copy of the screen, check
// what the test wants and answer with keys or clicks. Shared by the tests of
// every folder; their data files live in a TempFolder (tempfolder.h).
//
//   testkit::Player player;
//   player.when(3, 30, "G A M E   O P T I O N S", headless::click(0, 19, 29));
//   const auto result = player.run(optionsMenu);
//   EXPECT_TRUE(player.allCuesSeen());
#pragma once

#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"

namespace testkit {

class Player {
public:
    using Check = std::function<void(headless::HeadlessFrontEnd&)>;

    // The virtual clock starts at 10:00 on 16 December 2026 unless told
    // otherwise; a run that outlasts `timeLimitSeconds` of it is stopped.
    explicit Player(headless::WallClock start = {2026, 12, 16, headless::seconds(10 * 3600)},
                    double timeLimitSeconds = 900)
        : frontEnd(start) {
        frontEnd.timeLimit = headless::seconds(timeLimitSeconds);
        frontEnd.player = [this](headless::HeadlessFrontEnd& fe) { observe(fe); };
    }
    virtual ~Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Once `text` stands at (row, column), after the cues before it: keeps the
    // screen in `shots`, runs `check` on the front-end, then sends `answer`.
    void when(int row, int column, std::string text, std::vector<headless::InputEvent> answer = {}, Check check = {}) {
        cues_.push_back({row, column, std::move(text), std::move(answer), std::move(check)});
    }
    // Ends the run once `text` stands at (row, column), after the cues before it.
    void stopWhen(int row, int column, std::string text, Check check = {}) {
        when(row, column, std::move(text), {}, [check](headless::HeadlessFrontEnd& fe) {
            if (check) check(fe);
            fe.stop("the last cue");
        });
    }

    headless::RunResult run(void (*program)()) { return headless::run(frontEnd, program); }
    bool allCuesSeen() const { return next_ == cues_.size(); }

    // Runs at every look at the screen, before the cues.
    Check watch;
    headless::HeadlessFrontEnd frontEnd;
    std::vector<platform::Screen> shots;  // the screen at each cue, in order

protected:
    // What a player of a particular program does at every look, before the
    // watch and the cues.
    virtual void look(headless::HeadlessFrontEnd&) {}

private:
    struct Cue {
        int row, column;
        std::string text;  // code page 437
        std::vector<headless::InputEvent> answer;
        Check check;
    };

    void observe(headless::HeadlessFrontEnd& fe) {
        look(fe);
        if (watch) watch(fe);
        if (next_ >= cues_.size()) return;
        // A copy: the check may add cues.
        const Cue cue = cues_[next_];
        if (fe.textAt(cue.row, cue.column, static_cast<int>(cue.text.size())) != cue.text) return;
        shots.push_back(fe.screen());
        ++next_;
        if (cue.check) cue.check(fe);
        fe.inject(cue.answer);
    }

    std::vector<Cue> cues_;
    std::size_t next_ = 0;
};

// Runs `body` as the program on `frontEnd`; the program ends when the body
// returns.
inline headless::RunResult runBody(headless::HeadlessFrontEnd& frontEnd, std::function<void()> body) {
    static std::function<void()> current;
    current = std::move(body);
    return headless::run(frontEnd, [] { current(); });
}

}  // namespace testkit
