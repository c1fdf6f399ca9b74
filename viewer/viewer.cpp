// The viewer's flow: the title screen waits for C or X, the introduction for
// any key, then the selection menu shows one page per letter, all of them in
// turn after A, or leaves through the exit screen after X. Only capitals count:
// Caps Lock is forced on before every poll, so an unshifted key is a capital
// and a shifted one a small letter that matches nothing.
#include "viewer/viewer.h"

#include <string_view>

#include "pages/pages.h"
#include "viewer/backgrounds.h"

namespace {
constexpr double confirmHz = 850;

// Reads keys until one of the `accepted` capitals comes; every other key,
// extended keys included, is answered with the reject tune.
Text readChoice(std::string_view accepted) {
    for (;;) {
        forceCapitals();
        const Text key = pollKey();
        if (key.empty()) continue;
        if (key.size() == 1 && accepted.find(key[0]) != std::string_view::npos) return key;
        playRejectTune();
    }
}

void leaveOnX(const Text& key) {
    if (key == "X") exitViewer();
}

// Pages B to R one after the other; the last one keeps its own prompt, and
// whatever key follows it leaves the viewer.
[[noreturn]] void readAllPages() {
    for (char letter = 'B'; letter <= 'R'; ++letter) {
        drawPageBackground();
        showPage(letter);
        leaveOnX(waitAfterPage());
    }
    exitViewer();
}

void showOnePage(char letter) {
    drawPageBackground();
    showPage(letter);
    if (letter == 'R') restorePrompt();
    leaveOnX(waitAfterPage());
}
}  // namespace

void runViewer() {
    setTextMode();
    setColour(0, 7);
    clearScreen();
    drawOuterFrame();
    drawTitleBoxes();
    showTitleText();
    leaveOnX(readChoice("CX"));

    drawPageBackground();
    showIntroPage();
    leaveOnX(waitAfterPage());

    for (;;) {
        drawPageBackground();
        showMenu();
        playTone(confirmHz, 1);
        const Text choice = readChoice("ABCDEFGHIJKLMNOPQRX");
        leaveOnX(choice);
        if (choice == "A") readAllPages();
        showOnePage(choice[0]);
    }
}

Text waitAfterPage() {
    playTone(confirmHz, 1);
    for (;;) {
        forceCapitals();
        Text key = pollKey();
        if (!key.empty()) return key;
    }
}

void playRejectTune() {
    for (const int frequencyHz : {1260, 1530, 1260, 1530, 1260, 1530, 1260}) playTone(frequencyHz, 1);
}

void exitViewer() {
    drawOuterFrame();
    drawExitBox();
    drawExitPicture();
    endProgram();
}
