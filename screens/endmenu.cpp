// The end-of-game menu: today's date and time on row 25, and PLAY, SETUP and
// QUIT on the status line. Each choice shows the top ten first.
#include "screens/endmenu.h"

#include "draw/colours.h"
#include "draw/places.h"
#include "draw/textat.h"
#include "platform/mouse.h"
#include "scores/toptenscreen.h"
#include "screens/title.h"
#include "state/gamestate.h"

namespace {

constexpr const char* monthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The two digits at `at` of a date or time text.
int twoDigits(const Text& text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// The choices stand on the status line, each word in its parentheses; a
// press on a word or its parentheses chooses it, the blanks between them
// choose nothing.
constexpr int menuRow = 2;

struct ChoiceBox {
    EndMenuChoice choice;
    int column;        // the opening parenthesis
    const char* word;  // with its parentheses
};

constexpr ChoiceBox choiceBoxes[] = {
    {EndMenuChoice::play, 30, "(PLAY)"},
    {EndMenuChoice::setup, 40, "(SETUP)"},
    {EndMenuChoice::quit, 51, "(QUIT)"},
};

int lastColumn(const ChoiceBox& box) { return box.column + static_cast<int>(Text(box.word).size()) - 1; }

void drawEndMenu() {
    writeTextAt(25, 8, lightGreen, black, menuDateText(dateText()));
    writeTextAt(25, 70, lightGreen, black, menuTimeText(timeText()));
    // The words in red, then the parentheses over them in black.
    const int first = choiceBoxes[0].column;
    writeTextAt(menuRow, first, red, white, "(PLAY)    (SETUP)    (QUIT)");
    for (const ChoiceBox& box : choiceBoxes) writeTextAt(menuRow, box.column, black, white, "(");
    for (const ChoiceBox& box : choiceBoxes) writeTextAt(menuRow, lastColumn(box), black, white, ")");
    // The mouse cursor waits two columns left of PLAY.
    placeMouseCursor(pixelX(first - 2), pixelY(menuRow));
    showMouseCursor();
}

}  // namespace

EndMenuChoice endMenuChoiceAt(int x, int y) {
    if (y != pixelY(menuRow)) return EndMenuChoice::none;
    for (const ChoiceBox& box : choiceBoxes)
        if (x >= pixelX(box.column) && x <= pixelX(lastColumn(box))) return box.choice;
    return EndMenuChoice::none;
}

Text menuDateText(const Text& date) {
    const int month = twoDigits(date, 0);
    const Text name = month >= 1 && month <= 12 ? monthNames[month - 1] : "";
    // The day in the whole-number form: a blank for its sign, no leading zero.
    return name + " " + std::to_string(twoDigits(date, 3)) + ", " + date.substr(6, 4);
}

Text menuTimeText(const Text& time) {
    int hour = twoDigits(time, 0);
    Text minutes = time.substr(3, 2);
    // The time text rounds to the second and reads 24:00:00 from 23:59:59.50
    // on; the day shown is still the old one, so the clock still reads 23:59.
    if (hour > 23) {
        hour = 23;
        minutes = "59";
    }
    const int clockHour = hour % 12 == 0 ? 12 : hour % 12;
    const Text hourText = (clockHour < 10 ? " " : "") + std::to_string(clockHour) + ":";
    return hourText + minutes + (hour < 12 ? " AM" : " PM");
}

bool endOfGameMenu() {
    drawEndMenu();
    for (;;) {
        const ButtonPress press = buttonPressInfo(0);
        const EndMenuChoice choice = endMenuChoiceAt(press.x, press.y);
        if (choice != EndMenuChoice::none) {
            hideMouseCursor();
            updateTopTen(game.score);
            if (choice == EndMenuChoice::quit) showTheEnd();
            game.endChoice = choice == EndMenuChoice::play ? "YES" : "SETUP";
            return true;
        }
        // Escape leaves without an answer; the cursor stays shown.
        if (pollKey() == "\x1b") return false;
    }
}
