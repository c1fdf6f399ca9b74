// A player for whole runs of the game on the headless front-end: the screens'
// cues of testkit::Player, the game's own cues, and during play zaps of
// VARMIX in the cell it aims at, keeping the tally of the points it earned.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "game/startup.h"
#include "tests/game/points_table.h"
#include "tests/support/player.h"

class FlowPlayer : public testkit::Player {
public:
    explicit FlowPlayer(headless::WallClock start = {2026, 12, 16, headless::seconds(10 * 3600)})
        : Player(start, 1800) {}

    // The title in two stages and the notice, each answered with the space bar.
    void passTheTitleAndNotice() {
        when(24, 36, "(SPACE BAR)", {headless::keyOf("SPACE")});
        when(9, 32, "    VERSION 1.0    ", {headless::keyOf("SPACE")});
        when(23, 35, " (SPACE BAR)", {headless::keyOf("SPACE")});
    }
    void whenOptionsMenu(std::vector<headless::InputEvent> answer, Check check = {}) {
        when(3, 30, "G A M E   O P T I O N S", std::move(answer), std::move(check));
    }
    void whenPlayStarts(std::vector<headless::InputEvent> answer, Check check = {}) {
        when(2, 32, "TIME OUTS REMAINING:", std::move(answer), std::move(check));
    }

    // While set, every run of VARMIX is zapped: in the Wall Zone for the zaps
    // numbered in `wallZaps` (0 first), in the 1st Zap Zone otherwise.
    bool zapping = false;
    std::vector<int> wallZaps;
    int zaps = 0;
    std::int32_t pointsEarned = 0;

    headless::RunResult run() { return Player::run(startUp); }

protected:
    void look(headless::HeadlessFrontEnd& fe) override {
        if (zapping) zap(fe);
    }

private:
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

    int lastRow_ = 0, lastCell_ = 0;
};
