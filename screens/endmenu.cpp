// The end-of-game menu: today's date and time on row 25, and PLAY, SETUP and
// QUIT on the status line. Each choice shows the top ten first.
#include "screens/endmenu.h"

#include "draw/textat.h"
#include "game/GameState.h"
#include "platform/mouse.h"
#include "scores/toptenscreen.h"
#include "screens/title.h"

namespace {

constexpr const char* monthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The two digits at `at` of a date or time text.
int twoDigits(const Text& text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

struct ChoiceBox {
    EndMenuChoice choice;
    int fromX, toX;
};

// The boxes take in the parentheses; the blanks between the words choose nothing.
constexpr ChoiceBox choiceBoxes[] = {
    {EndMenuChoice::play, 232, 272},
    {EndMenuChoice::setup, 312, 360},
    {EndMenuChoice::quit, 400, 440},
};

void drawEndMenu() {
    writeTextAt(25, 8, 10, 0, menuDateText(dateText()));
    writeTextAt(25, 70, 10, 0, menuTimeText(timeText()));
    writeTextAt(2, 30, 4, 7, "(PLAY)    (SETUP)    (QUIT)");
    for (int column : {30, 40, 51}) writeTextAt(2, column, 0, 7, "(");
    for (int column : {35, 46, 56}) writeTextAt(2, column, 0, 7, ")");
    placeMouseCursor(216, 8);
    showMouseCursor();
}

}  // namespace

EndMenuChoice endMenuChoiceAt(int x, int y) {
    if (y != 8) return EndMenuChoice::none;
    for (const ChoiceBox& box : choiceBoxes)
        if (x >= box.fromX && x <= box.toX) return box.choice;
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
