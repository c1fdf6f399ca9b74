// Reading scenario files.
#include "platform/headless/scenario.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace headless {

namespace {

// Turns scenario text into a Scenario, one line at a time. Each line is split into words, its
// first word picks a setting or a step, and a step's trigger is read before its action fills in
// the rest. Settings overwrite what an earlier line set, while steps are appended, so their order
// in the text is the order of the script. The helpers report bad input by throwing, and the line
// loop catches that and adds the line number.
struct Words {
    std::vector<std::string> items;
    std::vector<bool> quoted;
};

// Splits a line into words and quoted texts; '#' outside quotes starts a comment.
Words split(const std::string& line) {
    // The two vectors grow together, so an index into one fits the other. The flag lets callers
    // tell the typed text "ESC" from the key name ESC.
    Words words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string text;
            ++i;
            // Runs until the closing quote. Reaching the end of the line first is an error, also
            // straight after a backslash.
            for (;;) {
                if (i >= line.size()) throw std::runtime_error("unterminated quoted text");
                char d = line[i++];
                if (d == '"') break;
                if (d == '\\') {
                    if (i >= line.size()) throw std::runtime_error("unterminated quoted text");
                    const char e = line[i++];
                    if (e == 'r')
                        d = '\r';
                    else if (e == 'n')
                        d = '\n';
                    else if (e == 'x') {
                        // The index already stands past the x, so two more characters must remain.
                        // For example, \x41 appends the one byte 65, an A.
                        if (i + 2 > line.size()) throw std::runtime_error("bad \\x escape");
                        d = static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
                        i += 2;
                    } else
                        d = e;
                }
                text.push_back(d);
            }
            words.items.push_back(text);
            words.quoted.push_back(true);
        } else {
            // A bare word runs to the next blank, so a # or a quote inside it belongs to the word.
            const std::size_t end = line.find_first_of(" \t\r", i);
            words.items.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            words.quoted.push_back(false);
            i = end == std::string::npos ? line.size() : end;
        }
    }
    return words;
}

// Both bounds are inclusive. The count of characters used must cover the whole word: "12abc"
// converts to 12 but uses two of five characters, so it is refused.
int number(const std::string& word, int low, int high) {
    std::size_t used = 0;
    const int value = std::stoi(word, &used);
    if (used != word.size() || value < low || value > high) throw std::runtime_error("bad number: " + word);
    return value;
}

double secondsOf(const std::string& word) {
    std::size_t used = 0;
    const double value = std::stod(word, &used);
    if (used != word.size() || value < 0) throw std::runtime_error("bad time: " + word);
    return value;
}

// Seconds with a sign: how far a step sets the wall clock.
double signedSecondsOf(const std::string& word) {
    std::size_t used = 0;
    const double value = std::stod(word, &used);
    // Written as a negated range so that NaN, which stod accepts and which fails every comparison,
    // is refused too.
    if (used != word.size() || !(value > -1e9 && value < 1e9)) throw std::runtime_error("bad time: " + word);
    return value;
}

int buttonOf(const std::string& word) {
    if (word == "left") return 0;
    if (word == "right") return 1;
    throw std::runtime_error("button must be left or right: " + word);
}

// The action after a trigger: key ..., click/press/release B ROW COL, move ROW COL,
// wallclock SECONDS, stop.
void action(const Words& w, std::size_t i, Step& step) {
    if (i >= w.items.size()) throw std::runtime_error("a step needs an action");
    const std::string& verb = w.items[i];
    using Kind = InputEvent::Kind;
    auto need = [&](std::size_t n) {
        // Demands exactly n words after the verb. In "after 1 click left 19 29" the verb is at
        // index 2 and n is 3, so the line must hold 6 words.
        if (w.items.size() != i + 1 + n) throw std::runtime_error(verb + " takes " + std::to_string(n) + " words");
    };
    if (verb == "stop") {
        need(0);
        step.stop = true;
    } else if (verb == "key") {
        if (w.items.size() == i + 1) throw std::runtime_error("key needs at least one key");
        for (std::size_t k = i + 1; k < w.items.size(); ++k) {
            // Quoted text may give several events, a bare word gives one key. Both are appended,
            // so a mixed list such as "c" ENTER keeps its order.
            if (w.quoted[k]) {
                auto keys = typed(w.items[k]);
                step.events.insert(step.events.end(), keys.begin(), keys.end());
            } else {
                step.events.push_back(keyOf(w.items[k]));
            }
        }
    } else if (verb == "click" || verb == "press" || verb == "release") {
        need(3);
        const int button = buttonOf(w.items[i + 1]);
        const int row = number(w.items[i + 2], 1, 25);
        const int column = number(w.items[i + 3], 1, 80);
        if (verb == "click") {
            auto events = click(button, row, column);
            step.events.insert(step.events.end(), events.begin(), events.end());
        } else {
            // The scenario gives the row first, but the event takes the column first, so the two
            // change places here. The move action below does the same.
            step.events.push_back(
                InputEvent::mouse(verb == "press" ? Kind::mousePress : Kind::mouseRelease, button, column, row));
        }
    } else if (verb == "wallclock") {
        need(1);
        // This step sends no input; it only carries the shift, which may be negative.
        step.wallClockShift = seconds(signedSecondsOf(w.items[i + 1]));
    } else if (verb == "move") {
        need(2);
        step.events.push_back(
            InputEvent::mouse(Kind::mouseMove, 0, number(w.items[i + 2], 1, 80), number(w.items[i + 1], 1, 25)));
    } else {
        throw std::runtime_error("unknown action: " + verb);
    }
}

}  // namespace

Scenario parseScenario(const std::string& text) {
    Scenario scenario;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        try {
            const Words w = split(line);
            // Blank and comment-only lines are skipped after being counted, so error messages
            // still give the right line number.
            if (w.items.empty()) continue;
            const std::string& head = w.items[0];
            // The word count is part of each setting's test, so a setting with too few or too many
            // words falls through to "unknown line".
            if (head == "program" && w.items.size() == 2) {
                scenario.program = w.items[1];
            } else if (head == "start" && w.items.size() == 3) {
                int y, mo, d, h, mi;
                double s;
                // The field counts are tested first: the variables hold nothing until sscanf has
                // filled them, and the range tests after them read every one except the year.
                if (std::sscanf(w.items[1].c_str(), "%d-%d-%d", &y, &mo, &d) != 3 ||
                    std::sscanf(w.items[2].c_str(), "%d:%d:%lf", &h, &mi, &s) != 3 || mo < 1 || mo > 12 || d < 1 ||
                    d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s >= 60)
                    throw std::runtime_error("start takes YYYY-MM-DD HH:MM:SS");
                // The time of day becomes microseconds since midnight: 23:59:30 is 82800 + 3540 +
                // 30 = 86370 seconds.
                scenario.start = {y, mo, d, seconds(h * 3600.0 + mi * 60.0 + s)};
            } else if (head == "mouse" && w.items.size() == 2) {
                if (w.items[1] != "absent" && w.items[1] != "present")
                    throw std::runtime_error("mouse is absent or present");
                scenario.mouse = w.items[1] == "present";
            } else if (head == "idle" && w.items.size() == 2) {
                scenario.idle = seconds(secondsOf(w.items[1]));
            } else if (head == "at" || head == "after") {
                // Three words are the least a timed step can have, such as "at 5 stop". The action
                // checks the words after its verb itself.
                if (w.items.size() < 3) throw std::runtime_error(head + " needs a time and an action");
                Step step;
                const Micros t = seconds(secondsOf(w.items[1]));
                step.trigger = head == "at" ? Trigger::atTime(t) : Trigger::afterDelay(t);
                action(w, 2, step);
                scenario.steps.push_back(std::move(step));
            } else if (head == "when") {
                // The size test must come first, as it ensures that index 3 exists. The text has
                // to be quoted, even when it is a single word.
                if (w.items.size() < 5 || !w.quoted[3])
                    throw std::runtime_error("when takes ROW COLUMN \"text\" and an action");
                Step step;
                step.trigger = Trigger::whenText(number(w.items[1], 1, 25), number(w.items[2], 1, 80), w.items[3]);
                action(w, 4, step);
                scenario.steps.push_back(std::move(step));
            } else {
                throw std::runtime_error("unknown line");
            }
        } catch (const std::exception& e) {
            // Also catches what stoi and stod throw for words that are no number or out of range,
            // so those errors name their line as well.
            throw std::runtime_error("line " + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    // Checked after the loop because the program line may stand anywhere. Whether a program of
    // that name exists is left to the caller.
    if (scenario.program.empty()) throw std::runtime_error("the scenario names no program");
    return scenario;
}

}  // namespace headless
