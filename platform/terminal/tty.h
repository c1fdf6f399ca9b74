// The terminal itself: raw mode, the alternate screen, mouse reporting and
// the kitty keyboard protocol on the way in, and the exact way back on every
// way out (normal end, Ctrl-Z, every signal that ends a process, a crash). Signals
// reach the program through a self-pipe, so waits sleep in poll.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace terminal {

// What the signals asked for since the last look.
struct SignalNews {
    int terminate = 0;  // a signal that ends the program (SIGINT, SIGTERM, ...): its number
    bool suspend = false;
    bool resized = false;
    bool continued = false;
};

class Tty {
public:
    static bool standardStreamsAreTerminals();

    // Saves the terminal's mode and enters raw mode, the alternate screen with
    // the text cursor hidden; takes over the signals. False if the terminal's
    // mode cannot be read.
    bool begin();
    // Turns on mouse reporting and pushes the kitty keyboard flags. The way
    // out pops the flags, turns the mouse off, and drops every report the
    // terminal sent before it answered a last query.
    void enableReports(bool mouse, bool kittyKeys);
    // Whether the terminal answers DA1, so the way out can wait for its answer
    // to know that every mouse report sent before it has been read.
    void setAnswersDeviceAttributes(bool answers) { answersDeviceAttributes_ = answers; }
    // Gives the terminal back as it was; signals get their usual meaning.
    void end();
    // Ctrl-Z: gives the terminal back, stops the process group, and takes the
    // terminal again on `fg`.
    void suspend();

    // After a stop that was not ours (SIGSTOP): raw mode again, in case the
    // shell changed the terminal's mode meanwhile.
    void rawMode();

    void write(std::string_view bytes);
    // Appends the bytes that have arrived; never blocks.
    void read(std::string& into);
    // Sleeps until input arrives, a signal comes or the monotonic clock
    // reaches the deadline.
    void waitUntil(platform::Micros deadline);
    SignalNews takeSignals();
    // The terminal's size in cells.
    void size(int& columns, int& rows) const;

private:
    void take();
    void giveBack();
    void drainReports();

    bool begun_ = false;
    bool taken_ = false;
    bool mouse_ = false;
    bool kittyKeys_ = false;
    bool answersDeviceAttributes_ = false;
};

// How long the way out waits for the answer to its last query.
inline constexpr platform::Micros drainWaitMicros = 300'000;

// The kitty keyboard flags pushed: disambiguate (1), report releases (2),
// alternate keys (4), every key as a sequence (8, modifier keys included) and
// the text a key types (16).
inline constexpr int kittyKeyFlags = 1 | 2 | 4 | 8 | 16;

}  // namespace terminal
