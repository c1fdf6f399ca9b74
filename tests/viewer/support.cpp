// Helpers for the viewer's tests: fixtures, comparison, runs and screen names.
#include "support.h"

#include <cstdio>
#include <utility>

#include "pages/pagetexts.h"
#include "platform/cp437.h"
#include "viewer/viewer.h"

namespace viewertest {

namespace {
Cell makeCell(char character, int foreground, int background) {
    Cell cell;
    cell.character = static_cast<std::uint8_t>(character);
    cell.foreground = static_cast<std::uint8_t>(foreground);
    cell.background = static_cast<std::uint8_t>(background);
    return cell;
}

std::string rowTextOf(const auto& cellAt, int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column) text.push_back(static_cast<char>(cellAt(row, column).character));
    return platform::cp437ToUtf8(text);
}

// The colours of a row as runs "from-to:fore/back".
std::string rowColoursOf(const auto& cellAt, int row) {
    std::string out;
    int from = 1;
    for (int column = 2; column <= 81; ++column) {
        const Cell& a = cellAt(row, from);
        if (column <= 80) {
            const Cell& b = cellAt(row, column);
            if (b.foreground == a.foreground && b.background == a.background && b.blink == a.blink) continue;
        }
        char run[40];
        std::snprintf(run, sizeof run, " %d-%d:%d/%d%s", from, column - 1, a.foreground, a.background,
                      a.blink ? "*" : "");
        out += run;
        from = column;
    }
    return out;
}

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

ExpectedScreen::ExpectedScreen(int foreground, int background) {
    for (auto& row : cells_) row.fill(makeCell(' ', foreground, background));
}

void ExpectedScreen::put(int row, int column, std::string_view text, int foreground, int background) {
    for (std::size_t i = 0; i < text.size(); ++i)
        cells_[row - 1][column - 1 + static_cast<int>(i)] = makeCell(text[i], foreground, background);
}

void ExpectedScreen::fill(int row, int column, int count, char character, int foreground, int background) {
    put(row, column, std::string(static_cast<std::size_t>(count), character), foreground, background);
}

void ExpectedScreen::doubleBox(int top, int bottom, int left, int right, int foreground, int background) {
    const int inner = right - left - 1;
    put(top, left, "\xC9", foreground, background);
    fill(top, left + 1, inner, '\xCD', foreground, background);
    put(top, right, "\xBB", foreground, background);
    for (int row = top + 1; row < bottom; ++row) {
        put(row, left, "\xBA", foreground, background);
        fill(row, left + 1, inner, ' ', foreground, background);
        put(row, right, "\xBA", foreground, background);
    }
    put(bottom, left, "\xC8", foreground, background);
    fill(bottom, left + 1, inner, '\xCD', foreground, background);
    put(bottom, right, "\xBC", foreground, background);
}

bool blankOn(const Cell& cell, int background) {
    return (cell.character == 0 || cell.character == ' ') && cell.background == background;
}

bool looksSame(const Cell& a, const Cell& b) {
    const bool blankA = a.character == 0 || a.character == ' ';
    const bool blankB = b.character == 0 || b.character == ' ';
    if (blankA || blankB) return blankA && blankB && a.background == b.background;
    return a == b;
}

testing::AssertionResult looksLike(const Screen& actual, const ExpectedScreen& expected) {
    auto actualAt = [&](int r, int c) -> const Cell& { return actual.cell(r, c); };
    auto expectedAt = [&](int r, int c) -> const Cell& { return expected.cell(r, c); };
    std::string report;
    for (int row = 1; row <= 25; ++row) {
        int firstColumn = 0;
        for (int column = 1; column <= 80 && firstColumn == 0; ++column)
            if (!looksSame(actual.cell(row, column), expected.cell(row, column))) firstColumn = column;
        if (firstColumn == 0) continue;
        report += "row " + std::to_string(row) + " differs from column " + std::to_string(firstColumn) + "\n";
        report += "  expected |" + rowTextOf(expectedAt, row) + "|\n";
        report += "  actual   |" + rowTextOf(actualAt, row) + "|\n";
        report += "  expected colours" + rowColoursOf(expectedAt, row) + "\n";
        report += "  actual colours  " + rowColoursOf(actualAt, row) + "\n";
    }
    if (report.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << report;
}

ExpectedScreen outerFrameScreen() {
    ExpectedScreen screen(0, 7);
    screen.doubleBox(2, 23, 2, 79, 4, 7);
    return screen;
}

ExpectedScreen titleBackgroundScreen() {
    ExpectedScreen screen = outerFrameScreen();
    struct Box {
        int top, bottom;
    };
    for (const Box box : {Box{3, 9}, Box{12, 20}}) {
        screen.doubleBox(box.top, box.bottom, 10, 71, 7, 4);
        for (int row = box.top + 1; row <= box.bottom; ++row) screen.put(row, 72, "\xDB", 0, 7);
        screen.fill(box.bottom + 1, 11, 62, fullBlock, 0, 7);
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
    const BorderRows table[] = {
        {2, 2, {{78, lightShade}}},
        {23, 23, {{78, lightShade}}},
        {3, 3, {{2, lightShade}, {74, mediumShade}, {2, lightShade}}},
        {22, 22, {{2, lightShade}, {74, mediumShade}, {2, lightShade}}},
        {4, 4, {{2, lightShade}, {2, mediumShade}, {70, darkShade}, {2, mediumShade}, {2, lightShade}}},
        {21, 21, {{2, lightShade}, {2, mediumShade}, {70, darkShade}, {2, mediumShade}, {2, lightShade}}},
        {5, 20,
         {{2, lightShade}, {2, mediumShade}, {2, darkShade}, {66, ' '}, {2, darkShade}, {2, mediumShade},
          {2, lightShade}}},
    };
    for (const BorderRows& rows : table)
        for (int row = rows.first; row <= rows.last; ++row) {
            int column = 2;
            for (const Run& run : rows.runs) {
                screen.fill(row, column, run.count, run.character, 4, 0);
                column += run.count;
            }
        }
    return screen;
}

Screen drawnBy(void (*routine)()) {
    headless::HeadlessFrontEnd frontEnd;
    const headless::RunResult result = headless::run(frontEnd, routine);
    EXPECT_EQ(result.exitStatus, 0) << result.stopReason;
    return frontEnd.screen();
}

Screen drawnUntil(void (*routine)(), int row, int column, const std::string& text) {
    headless::HeadlessFrontEnd frontEnd;
    frontEnd.stopWhen(headless::Trigger::whenText(row, column, text));
    const headless::RunResult result = headless::run(frontEnd, routine);
    EXPECT_EQ(result.stopReason, "stopped by the script") << "the text never appeared: " << text;
    return frontEnd.screen();
}

std::string screenName(const Screen& screen) {
    if (textAt(screen, 22, 20, titlePromptText.size()) == titlePromptText) return "title";
    if (textAt(screen, 22, 28, exitPromptText.size()) == exitPromptText) return "exit";
    if (textAt(screen, 6, 10, 62) == "    T H E   V A R M I X   I S   T O P   S H A R E W A R E     ") return "intro";
    if (textAt(screen, 8, 10, 62) == "                 S E L E C T I O N    M E N U                 ") return "menu";
    if (textAt(screen, 6, 10, 59) == "          K E L V O R N' S    D I S C L A I M E R          ") {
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
    bool blue = true;
    for (int row = 1; row <= 25 && blue; ++row)
        for (int column = 1; column <= 80 && blue; ++column) blue = blankOn(screen.cell(row, column), 1);
    if (blue) return "blue";
    return "unknown";
}

ViewerRun::ViewerRun() {
    frontEnd.player = [this](headless::HeadlessFrontEnd& fe) {
        const std::string name = screenName(fe.screen());
        if (screens.empty() || screens.back() != name) {
            screens.push_back(name);
            changesWhenSeen.push_back(fe.screen().changes());
        }
    };
}

ViewerRun& ViewerRun::type(std::vector<headless::InputEvent> keys, double delaySeconds) {
    frontEnd.add(headless::Trigger::afterDelay(headless::seconds(delaySeconds)), std::move(keys));
    return *this;
}

ViewerRun& ViewerRun::type(const std::string& keyName, double delaySeconds) {
    return type(std::vector<headless::InputEvent>{headless::keyOf(keyName)}, delaySeconds);
}

void ViewerRun::run() {
    frontEnd.stopWhen(headless::Trigger::afterDelay(headless::seconds(5)));
    result = headless::run(frontEnd, runViewer);
    const std::string last = screenName(frontEnd.screen());
    if (screens.empty() || screens.back() != last) {
        screens.push_back(last);
        changesWhenSeen.push_back(frontEnd.screen().changes());
    }
}

std::vector<double> ViewerRun::frequencies() const {
    std::vector<double> out;
    for (const headless::ToneRecord& tone : frontEnd.tones()) out.push_back(tone.frequencyHz);
    return out;
}

}  // namespace viewertest
