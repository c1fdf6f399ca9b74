// Helpers for the viewer's tests: fixtures, comparison, runs and screen names.
#include "support.h"

#include <cstdio>
#include <utility>

#include "pages/pagetexts.h"
#include "platform/cp437.h"
#include "viewer/viewer.h"

namespace viewertest {

namespace {
// Rows and columns count from 1 as on the screen, while the string counts from 0. The caller gives
// the full width, so padding spaces take part in the comparison.
std::string textAt(const Screen& screen, int row, int column, std::size_t length) {
    return screen.rowText(row).substr(static_cast<std::size_t>(column - 1), length);
}
}  // namespace

// The headings of pages B to O as the catalogue gives them; P and Q name
// their own subjects.
const std::vector<std::pair<char, std::string_view>> catalogueHeadings = {
    {'B', "           THE VARMIX'S $10,000.00 CASH GIVE-A-WAY            "},
    {'C', "                      OBJECT OF THE GAME                      "},
    {'D', "                       THE GAME OPTIONS                       "},
    {'E', "                   HOW TO SET THE GAME TIME                   "},
    {'F', "                    SETTING THE GAME SPEED                    "},
    {'G', "               THE TOP TEN SCORES ARE RECORDED                "},
    {'H', "                 TOGGLE THE SOUND ON AND OFF                  "},
    {'I', "                   HOW TO SCORE GAME POINTS                   "},
    {'J', "                     SCORING BONUS POINTS                     "},
    {'K', "                     HOW TO USE TIME OUTS                     "},
    {'L', "                   THE GAME PLAYING SURFACE                   "},
    {'M', "                OPTIONS AT THE END OF THE GAME                "},
    {'N', "    SORRY - YOU NEED AN INSTALLED MOUSE TO PLAY THE VARMIX    "},
    {'O', "                  A MESSAGE FROM THE AUTHOR                   "},
};

// Black on white everywhere, then a red double frame over rows 2 to 23 and columns 2 to 79.
ExpectedScreen outerFrameScreen() {
    ExpectedScreen screen(0, 7);
    screen.frame(2, 2, 78, 22, 4, 7, ExpectedScreen::doubleLine);
    return screen;
}

ExpectedScreen titleBackgroundScreen() {
    ExpectedScreen screen = outerFrameScreen();
    struct Box {
        int top, bottom;
    };
    for (const Box box : {Box{3, 9}, Box{12, 20}}) {
        // Each box is 62 wide, columns 10 to 71, and its height counts both ends: 9 - 3 + 1 = 7
        // rows for the upper one, 9 for the lower.
        screen.frame(box.top, 10, 62, box.bottom - box.top + 1, 7, 4, ExpectedScreen::doubleLine);
        for (int row = box.top + 1; row <= box.bottom; ++row) screen.text(row, 72, "\xDB", 0, 7);
        // Starts one column in from the box's left edge and runs 62 cells to column 72, where it
        // closes the corner with the shadow at the side.
        screen.run(box.bottom + 1, 11, 62, fullBlock, 0, 7);
    }
    return screen;
}

ExpectedScreen pageBackgroundScreen() {
    ExpectedScreen screen(7, 0);
    struct Run {
        int count;
        char character;
    };
    struct BorderRows {
        int first, last;
        std::vector<Run> runs;
    };
    // The counts of each entry must add up to 78, the width from column 2 to column 79; for rows 5
    // to 20 that is 6 + 66 + 6. A wrong sum would shift or cut the right border.
    const BorderRows table[] = {
        {2, 2, {{78, lightShade}}},
        {23, 23, {{78, lightShade}}},
        {3, 3, {{2, lightShade}, {74, mediumShade}, {2, lightShade}}},
        {22, 22, {{2, lightShade}, {74, mediumShade}, {2, lightShade}}},
        {4, 4, {{2, lightShade}, {2, mediumShade}, {70, darkShade}, {2, mediumShade}, {2, lightShade}}},
        {21, 21, {{2, lightShade}, {2, mediumShade}, {70, darkShade}, {2, mediumShade}, {2, lightShade}}},
        {5,
         20,
         {{2, lightShade},
          {2, mediumShade},
          {2, darkShade},
          {66, ' '},
          {2, darkShade},
          {2, mediumShade},
          {2, lightShade}}},
    };
    for (const BorderRows& rows : table)
        for (int row = rows.first; row <= rows.last; ++row) {
            int column = 2;
            for (const Run& run : rows.runs) {
                screen.run(row, column, run.count, run.character, 4, 0);
                column += run.count;
            }
        }
    return screen;
}

// For routines that return without a key. The check is EXPECT because ASSERT works only in
// functions returning void; after a failure the screen is still returned and compared.
Screen drawnBy(void (*routine)()) {
    headless::HeadlessFrontEnd frontEnd;
    const headless::RunResult result = headless::run(frontEnd, routine);
    EXPECT_EQ(result.exitStatus, 0) << result.stopReason;
    return frontEnd.screen();
}

// For routines that wait for a key once they have drawn. The run is cut off when the text stands
// at the given place, so choose text that is drawn last.
Screen drawnUntil(void (*routine)(), int row, int column, const std::string& text) {
    headless::HeadlessFrontEnd frontEnd;
    frontEnd.stopWhen(headless::Trigger::whenText(row, column, text));
    const headless::RunResult result = headless::run(frontEnd, routine);
    EXPECT_EQ(result.stopReason, "stopped by the script") << "the text never appeared: " << text;
    return frontEnd.screen();
}

// The first match wins. The title and exit are known by their prompts, the other screens by
// heading lines that must match to the last space. The information pages share the line on row 6,
// so row 8 tells them apart; an unknown heading falls through to "unknown".
std::string screenName(const Screen& screen) {
    if (textAt(screen, 22, 20, titlePromptText.size()) == titlePromptText) return "title";
    if (textAt(screen, 22, 28, exitPromptText.size()) == exitPromptText) return "exit";
    if (textAt(screen, 6, 10, 62) == "    T H E   V A R M I X   I S   T O P   S H A R E W A R E     ") return "intro";
    if (textAt(screen, 8, 10, 62) == "                 S E L E C T I O N    M E N U                 ") return "menu";
    if (textAt(screen, 6, 10, 59) == "          K E L V O R N' S    D I S C L A I M E R          ") {
        // Page R is named after its prompt as well, since it has one when chosen alone and another
        // at the end of read-all.
        const std::string prompt = textAt(screen, 20, 10, 62);
        if (prompt == standardPromptText) return "page R";
        if (prompt == anyKeyPromptText) return "page R, any key";
        return "page R, no prompt";
    }
    if (textAt(screen, 6, 10, 62) == "    I N F O R M A T I O N    F O R    T H E    V A R M I X    ") {
        const std::string heading = textAt(screen, 8, 10, 62);
        for (const auto& [letter, text] : catalogueHeadings)
            if (heading == text) return std::string("page ") + letter;
        for (char letter : {'P', 'Q'})
            if (heading == infoPage(letter)->heading) return std::string("page ") + letter;
    }
    // Both loops stop at the first cell that is not blank on blue, so other screens are turned
    // down early.
    bool blue = true;
    for (int row = 1; row <= 25 && blue; ++row)
        for (int column = 1; column <= 80 && blue; ++column) blue = blankOn(screen.cell(row, column), 1);
    if (blue) return "blue";
    return "unknown";
}

ViewerRun::ViewerRun() {
    // The callback holds this object's address, so a ViewerRun must not be copied or moved. A name
    // is added only when it differs from the last one: staying on the menu gives one entry, but
    // menu, page, menu gives three. changesWhenSeen grows in step with screens.
    frontEnd.player = [this](headless::HeadlessFrontEnd& fe) {
        const std::string name = screenName(fe.screen());
        if (screens.empty() || screens.back() != name) {
            screens.push_back(name);
            changesWhenSeen.push_back(fe.screen().changes());
        }
    };
}

// Adds one step whose keys all come together after the delay. Returning the object lets calls be
// chained in the order the keys are to be typed.
ViewerRun& ViewerRun::type(std::vector<headless::InputEvent> keys, double delaySeconds) {
    frontEnd.add(headless::Trigger::afterDelay(headless::seconds(delaySeconds)), std::move(keys));
    return *this;
}

ViewerRun& ViewerRun::type(const std::string& keyName, double delaySeconds) {
    // Naming the vector type selects the overload above.
    return type(std::vector<headless::InputEvent>{headless::keyOf(keyName)}, delaySeconds);
}

// Call once, after all the keys are added. The delay of five seconds ends a run that is still
// waiting for a key, and exitStatus then stays empty.
void ViewerRun::run() {
    frontEnd.stopWhen(headless::Trigger::afterDelay(headless::seconds(5)));
    result = headless::run(frontEnd, runViewer);
    // The screen left at the end is recorded here too, in case the callback did not see it. The
    // check against the last name keeps it from being listed twice.
    const std::string last = screenName(frontEnd.screen());
    if (screens.empty() || screens.back() != last) {
        screens.push_back(last);
        changesWhenSeen.push_back(frontEnd.screen().changes());
    }
}

// Gives the pitches in the order of the front-end's record; starts and lengths must be read from
// tones() itself.
std::vector<double> ViewerRun::frequencies() const {
    std::vector<double> out;
    for (const headless::ToneRecord& tone : frontEnd.tones()) out.push_back(tone.frequencyHz);
    return out;
}

}  // namespace viewertest
