// A player for whole runs of the game on the headless front-end: answers the
// screens as their texts appear, in order, and during play zaps VARMIX in the
// cell it aims at, keeping the tally of the points it earned.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/startup.h"
#include "platform/headless/headless.h"
#include "tests/game/points_table.h"

class FlowPlayer {
public:
    using Check = std::function<void(headless::HeadlessFrontEnd&)>;

    explicit FlowPlayer(headless::WallClock start = {2026, 12, 16, headless::seconds(10 * 3600)}) : frontEnd(start) {
        frontEnd.timeLimit = headless::seconds(1800);
        frontEnd.player = [this](headless::HeadlessFrontEnd& fe) { observe(fe); };
    }

    // Once `text` stands at (row, column), after the cues before it: runs
    // `check` on the screen, then sends `answer`.
    void when(int row, int column, std::string text, std::vector<headless::InputEvent> answer, Check check = {}) {
        cues_.push_back({row, column, std::move(text), std::move(answer), std::move(check)});
    }
    // The title in two stages and the notice, each answered with the space bar.
    void passTheTitleAndNotice() {
        when(24, 36, "(SPACE BAR)", {headless::keyOf("SPACE")});
        when(9, 32, "    VERSION 1.0    ", {headless::keyOf("SPACE")});
        when(23, 35, " (SPACE BAR)", {headless::keyOf("SPACE")});
    }
    void whenOptionsMenu(std::vector<headless::InputEvent> answer, Check check = {}) {
        when(3, 30, "G A M E   O P T I O N S", std::move(answer), std::move(check));
    }
    // Ends the run once `text` stands at (row, column), after the cues before it.
    void stopWhen(int row, int column, std::string text, Check check = {}) {
        when(row, column, std::move(text), {}, [check](headless::HeadlessFrontEnd& fe) {
            if (check) check(fe);
            fe.stop("the last cue");
        });
    }
    void whenPlayStarts(std::vector<headless::InputEvent> answer, Check check = {}) {
        when(2, 32, "TIME OUTS REMAINING:", std::move(answer), std::move(check));
    }

    // While set, every run of VARMIX is zapped: in the Wall Zone for the zaps
    // numbered in `wallZaps` (0 first), in the 1st Zap Zone otherwise.
    bool zapping = false;
    // Runs at every look at the screen, after the zapping.
    Check watch;
    std::vector<int> wallZaps;
    int zaps = 0;
    std::int32_t pointsEarned = 0;

    headless::RunResult run() { return headless::run(frontEnd, startUp); }
    bool allCuesSeen() const { return next_ == cues_.size(); }

    headless::HeadlessFrontEnd frontEnd;

private:
    struct Cue {
        int row, column;
        std::string text;
        std::vector<headless::InputEvent> answer;
        Check check;
    };

    void observe(headless::HeadlessFrontEnd& fe) {
        if (zapping) zap(fe);
        if (watch) watch(fe);
        if (next_ >= cues_.size()) return;
        const Cue& cue = cues_[next_];
        if (fe.textAt(cue.row, cue.column, static_cast<int>(cue.text.size())) != cue.text) return;
        ++next_;
        if (cue.check) cue.check(fe);
        fe.inject(cue.answer);
    }

    // VARMIX is the one lane cell of three blocks in a bright colour.
    void zap(headless::HeadlessFrontEnd& fe) {
        for (int row = 5; row <= 23; row += 2)
            for (int cell = 2; cell <= 18; ++cell) {
                const platform::Cell& c = fe.screen().cell(row, 4 * cell + 4);
                if (c.character != 0xDB || c.foreground < 9) continue;
                const bool wall = std::find(wallZaps.begin(), wallZaps.end(), zaps) != wallZaps.end();
                if (cell != (wall ? 18 : 2) || (row == lastRow_ && cell == lastCell_)) return;
                fe.inject(headless::click(0, row, 4 * cell + 5));
                pointsEarned += zapPointsOfCell[cell];
                ++zaps;
                lastRow_ = row;
                lastCell_ = cell;
                return;
            }
    }

    std::vector<Cue> cues_;
    std::size_t next_ = 0;
    int lastRow_ = 0, lastCell_ = 0;
};
