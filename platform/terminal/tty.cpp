// The terminal itself: termios, the modes we switch on and off, and the
// signal handlers. The handlers only set flags and wake the program through a
// pipe, except for crashes and a second termination signal: those restore
// the terminal from a string prepared in advance, with write, and re-raise.
#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/hostclock.h"
#include "platform/terminal/input.h"

namespace terminal {

namespace {

constexpr int in = STDIN_FILENO;
constexpr int out = STDOUT_FILENO;

// Everything the handlers touch.
termios savedMode;
bool modeSaved = false;
char restoreBytes[160];
volatile std::size_t restoreLength = 0;
int wakePipe[2] = {-1, -1};
// Armed at each wait's deadline on the monotonic clock: a timer at an
// absolute time wakes on it, where a poll's own timeout may wake a tenth of
// a percent of its length late.
int deadlineTimer = -1;
volatile std::sig_atomic_t pendingTerminate = 0;
volatile std::sig_atomic_t pendingSuspend = 0;
volatile std::sig_atomic_t pendingResize = 0;
volatile std::sig_atomic_t pendingContinue = 0;

// Every signal whose default is to end the process: those that ask for an
// end are noted and the program ends in order; the crashes restore at once.
// SIGXFSZ is ignored elsewhere, so a write past the size limit fails instead.
constexpr int terminationSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                                      SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The real-time signals end the process too.
template <typename Action>
void forEachTerminationSignal(Action action) {
    for (int s : terminationSignals) action(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) action(s);
}

constexpr std::string_view enterScreen = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view mouseOn = "\x1b[?1006h\x1b[?1000h\x1b[?1002h\x1b[?1003h";
constexpr std::string_view mouseOff = "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l";
constexpr std::string_view kittyPop = "\x1b[<u";
constexpr std::string_view leaveScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";

void writeAll(const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(out, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal is gone
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void wake() {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}

// Safe in a signal handler: write and tcsetattr only.
void emergencyRestore() {
    writeAll(restoreBytes, restoreLength);
    restoreLength = 0;
    if (modeSaved) tcsetattr(in, TCSAFLUSH, &savedMode);
}

void onCrash(int signal) {
    emergencyRestore();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void onTerminate(int signal) {
    if (pendingTerminate != 0) {
        // Asked twice: the program is not listening; leave now.
        emergencyRestore();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    pendingTerminate = signal;
    wake();
}

void onSuspend(int) {
    pendingSuspend = 1;
    wake();
}

void onResize(int) {
    pendingResize = 1;
    wake();
}

void onContinue(int) {
    pendingContinue = 1;
    wake();
}

void handle(int signal, void (*handler)(int), int flags = SA_RESTART) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

// The keyboard mode is popped before the mouse is switched off, so that no
// key report comes after the mouse's.
std::string reportsOff(bool mouse, bool kittyKeys) {
    std::string bytes;
    if (kittyKeys) bytes += kittyPop;
    if (mouse) bytes += mouseOff;
    return bytes;
}

void prepareRestore(bool mouse, bool kittyKeys) {
    std::string bytes = reportsOff(mouse, kittyKeys);
    bytes += leaveScreen;
    restoreLength = 0;
    std::memcpy(restoreBytes, bytes.data(), bytes.size());
    restoreLength = bytes.size();
}

}  // namespace

bool Tty::standardStreamsAreTerminals() { return isatty(in) == 1 && isatty(out) == 1; }

bool Tty::begin() {
    if (tcgetattr(in, &savedMode) != 0) return false;
    modeSaved = true;
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    if (deadlineTimer < 0) deadlineTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    forEachTerminationSignal([](int s) { handle(s, onTerminate); });
    for (int s : crashSignals) handle(s, onCrash, SA_RESETHAND | SA_NODEFER);
    handle(SIGTSTP, onSuspend);
    handle(SIGWINCH, onResize);
    handle(SIGCONT, onContinue);
    begun_ = true;
    take();
    return true;
}

void Tty::enableReports(bool mouse, bool kittyKeys) {
    mouse_ = mouse;
    kittyKeys_ = kittyKeys;
    prepareRestore(mouse_, kittyKeys_);
    std::string bytes;
    if (mouse_) bytes += mouseOn;
    if (kittyKeys_) bytes += "\x1b[>" + std::to_string(kittyKeyFlags) + "u";
    write(bytes);
}

// Raw mode: every byte as it comes, no echo, no signals from keys (Ctrl-C and
// Ctrl-Z arrive as bytes 3 and 26), reads that never wait.
void Tty::rawMode() {
    termios raw = savedMode;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(in, TCSANOW, &raw);
}

void Tty::take() {
    rawMode();
    prepareRestore(false, false);
    write(enterScreen);
    if (mouse_ || kittyKeys_) enableReports(mouse_, kittyKeys_);
    taken_ = true;
}

// Key and mouse reports already on their way would land in the shell: switch
// them off (the keyboard mode first), then read and drop input until the
// terminal answers DA1 (everything it sent before is then read) or a short
// time passes.
void Tty::drainReports() {
    std::string bytes = reportsOff(mouse_, kittyKeys_);
    if (answersDeviceAttributes_) bytes += "\x1b[c";
    write(bytes);
    InputDecoder decoder;
    std::vector<TerminalInput> decoded;
    std::string arrived;
    const platform::Micros start = platform::monotonicMicros();
    const platform::Micros limit = answersDeviceAttributes_ ? drainWaitMicros : 30'000;
    for (;;) {
        const platform::Micros waited = platform::monotonicMicros() - start;
        if (waited >= limit) break;
        waitUntil(start + limit);
        arrived.clear();
        read(arrived);
        decoded.clear();
        decoder.feed(arrived, waited, decoded);
        const bool answered = std::any_of(decoded.begin(), decoded.end(), [](const TerminalInput& d) {
            return d.kind == TerminalInput::Kind::deviceAttributes;
        });
        if (answered) break;
    }
    tcflush(in, TCIFLUSH);
}

void Tty::giveBack() {
    if (!taken_) return;
    if (mouse_ || kittyKeys_) drainReports();
    const std::string bytes(leaveScreen);
    write(bytes);
    restoreLength = 0;
    tcsetattr(in, TCSAFLUSH, &savedMode);
    taken_ = false;
}

void Tty::end() {
    if (!begun_) return;
    giveBack();
    forEachTerminationSignal([](int s) { handle(s, SIG_DFL, 0); });
    for (int s : crashSignals) handle(s, SIG_DFL, 0);
    handle(SIGTSTP, SIG_DFL, 0);
    handle(SIGWINCH, SIG_DFL, 0);
    handle(SIGCONT, SIG_DFL, 0);
    modeSaved = false;
    begun_ = false;
}

// The whole process group stops, as it would at Ctrl-Z in the terminal's own
// mode: a shell script that started the program stops with it, and the
// interactive shell gets its prompt back.
void Tty::suspend() {
    giveBack();
    handle(SIGTSTP, SIG_DFL, 0);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    kill(0, SIGTSTP);
    // Here again after `fg`.
    handle(SIGTSTP, onSuspend);
    tcgetattr(in, &savedMode);
    take();
}

void Tty::write(std::string_view bytes) { writeAll(bytes.data(), bytes.size()); }

void Tty::read(std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        into.append(buffer, static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < sizeof buffer) return;
    }
}

void Tty::waitUntil(platform::Micros deadline) {
    pollfd fds[3] = {{in, POLLIN, 0}, {wakePipe[0], POLLIN, 0}, {deadlineTimer, POLLIN, 0}};
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(deadline / 1'000'000);
    at.it_value.tv_nsec = static_cast<long>(deadline % 1'000'000) * 1000;
    if (deadlineTimer >= 0 && at.it_value.tv_sec >= 0 &&
        timerfd_settime(deadlineTimer, TFD_TIMER_ABSTIME, &at, nullptr) == 0) {
        ppoll(fds, 3, nullptr, nullptr);
    } else {
        const platform::Micros left = std::max<platform::Micros>(0, deadline - platform::monotonicMicros());
        timespec timeout{static_cast<time_t>(left / 1'000'000), static_cast<long>(left % 1'000'000) * 1000};
        ppoll(fds, 2, &timeout, nullptr);
    }
    if ((fds[1].revents & POLLIN) != 0) {
        char drain[64];
        while (::read(wakePipe[0], drain, sizeof drain) > 0) {
        }
    }
}

SignalNews Tty::takeSignals() {
    SignalNews news;
    news.terminate = pendingTerminate;
    news.suspend = pendingSuspend != 0;
    news.resized = pendingResize != 0;
    news.continued = pendingContinue != 0;
    pendingSuspend = 0;
    pendingResize = 0;
    pendingContinue = 0;
    return news;
}

void Tty::size(int& columns, int& rows) const {
    winsize ws{};
    if (ioctl(out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        columns = ws.ws_col;
        rows = ws.ws_row;
    } else {
        columns = 80;
        rows = 25;
    }
}

}  // namespace terminal
