// The way out of the terminal on a pseudo-terminal: key and mouse
// reports the terminal sends while the program gives it back are read and
// dropped by the program, and none reaches whoever reads the terminal next.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal/tty.h"

namespace {

// A terminal as slow as a real one can be: it acts on what the program wrote
// only when it must answer a query, or once the program has ended. While the
// kitty keyboard mode is pushed, a key release comes before each sequence it
// acts on (a typist letting go of a key); while the mouse is reported, a
// motion report does.
class SlowTerminal {
public:
    explicit SlowTerminal(int master) : master_(master) {}

    // Reads what the program wrote; acts on it up to the last query.
    void take() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            written_.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t query = written_.rfind(da1Query);
        if (query != std::string::npos) actOn(query + da1Query.size());
    }

    void finish() {
        take();
        actOn(written_.size());
    }

private:
    static constexpr std::string_view da1Query = "\x1b[c";

    void send(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    void actOn(std::size_t end) {
        std::size_t at = 0;
        while (at < end) {
            const std::size_t next = written_.find('\x1b', at + 1);
            const std::string_view sequence = std::string_view(written_).substr(at, std::min(next, end) - at);
            at = std::min(next, end);
            if (sequence.empty() || sequence[0] != '\x1b') continue;
            if (kitty_) send("\x1b[32;1:3u");
            if (mouse_) send("\x1b[<35;5;5M");
            if (sequence.rfind("\x1b[>", 0) == 0 && sequence.back() == 'u') kitty_ = true;
            if (sequence == "\x1b[<u") kitty_ = false;
            if (sequence == "\x1b[?1000h") mouse_ = true;
            if (sequence == "\x1b[?1000l" || sequence == "\x1b[?1003l") mouse_ = false;
            if (sequence == da1Query) send("\x1b[?62;22c");
        }
        written_.erase(0, end);
    }

    int master_;
    std::string written_;
    bool kitty_ = false;
    bool mouse_ = false;
};

struct Pty {
    int master = -1;
    int slave = -1;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
    }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

// In a child process on the pty's slave: take the terminal, turn the
// reports on, give it back.
pid_t runTty(const Pty& pty, bool mouse, bool kittyKeys) {
    const pid_t child = fork();
    if (child != 0) return child;
    // An open of its own: the test's descriptor stays non-blocking.
    const int slave = open(ptsname(pty.master), O_RDWR | O_NOCTTY);
    if (slave < 0) _exit(2);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    terminal::Tty tty;
    if (!tty.begin()) _exit(2);
    tty.setAnswersDeviceAttributes(true);
    tty.enableReports(mouse, kittyKeys);
    tty.end();
    _exit(0);
}

TEST(TtyExit, NoReportReachesTheNextReader) {
    struct Case {
        bool mouse;
        bool kittyKeys;
    };
    const Case cases[] = {{true, true}, {false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mouse ") + (c.mouse ? "on" : "off") + ", kitty keys " + (c.kittyKeys ? "on" : "off"));
        Pty pty;
        ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
        SlowTerminal terminal(pty.master);
        const pid_t child = runTty(pty, c.mouse, c.kittyKeys);
        ASSERT_GT(child, 0);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            pollfd fd{pty.master, POLLIN, 0};
            poll(&fd, 1, 20);
            terminal.take();
            if (waitpid(child, &status, WNOHANG) == child) break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the child did not give the terminal back";
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        terminal.finish();
        // The next reader: whatever the terminal sent while it was slow to act
        // on the way out.
        std::string left;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(pty.slave, buffer, sizeof buffer)) > 0) left.append(buffer, static_cast<std::size_t>(n));
        for (char& ch : left)
            if (ch == '\x1b') ch = '^';
        EXPECT_EQ(left, "");
    }
}

}  // namespace
