// Benchmark of the terminal front-end: runs the real varmix in a
// pseudo-terminal, plays the terminal's part (answers its queries, keeps a
// model of the screen, clicks through the menus with SGR mouse reports) and
// reports bytes per game pass, bytes of the first playfield, CPU time in a
// menu and during play, and the step interval against 25 microseconds a count.
//
// Usage: terminal_bench VARMIX [seconds per measurement, default 10]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "terminal_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of a process in seconds, from the scheduler's nanosecond count.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1e9;
}

class Player {
public:
    Player(const std::string& program, const std::filesystem::path& folder) : model_(80, 25) {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) {
            std::perror("forkpty");
            std::exit(1);
        }
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0) _exit(127);
            setenv("TERM", "xterm-256color", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    ~Player() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }

    // Reads what the program writes for up to `seconds`, answering its queries.
    void pump(double seconds) {
        const auto start = Clock::now();
        for (;;) {
            const double left = seconds - secondsSince(start);
            if (left <= 0) return;
            pollfd fd{master_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(std::ceil(left * 1000))) <= 0) continue;
            char buffer[65536];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return;
            const std::string_view bytes(buffer, static_cast<std::size_t>(n));
            bytesRead_ += bytes.size();
            ++reads_;
            answer(bytes);
            model_.feed(bytes);
            observe();
        }
    }

    // Pumps until the text stands at (row, column).
    bool waitFor(int row, int column, const std::string& text, double seconds = 10) {
        const auto start = Clock::now();
        while (secondsSince(start) < seconds) {
            if (model_.rowText(row).substr(rowOffset(row, column), text.size()) == text) return true;
            pump(0.05);
        }
        std::fprintf(stderr, "terminal_bench: no \"%s\" at row %d, column %d; the screen:\n", text.c_str(), row, column);
        for (int r = 1; r <= 25; ++r) std::fprintf(stderr, "%s\n", model_.rowText(r).c_str());
        for (const auto& u : model_.unknown()) std::fprintf(stderr, "unknown: %s\n", u.c_str());
        return false;
    }

    void send(const std::string& bytes) {
        if (write(master_, bytes.data(), bytes.size()) < 0) std::perror("write");
    }
    void click(int row, int column) {
        send("\x1b[<35;" + std::to_string(column) + ";" + std::to_string(row) + "M");
        send("\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + "M");
        send("\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + "m");
    }

    pid_t pid() const { return pid_; }
    std::size_t bytesRead() const { return bytesRead_; }
    // Steps seen (every change of where VARMIX stands) and the intervals
    // between steps within a run.
    std::size_t steps() const { return steps_; }
    const std::vector<double>& intervals() const { return intervals_; }
    void clearSteps() {
        steps_ = 0;
        intervals_.clear();
    }
    const termmodel::TerminalModel& model() const { return model_; }

private:
    // The byte offset of a column in a row of UTF-8 text.
    std::size_t rowOffset(int row, int column) const {
        std::size_t offset = 0;
        const std::string text = model_.rowText(row);
        for (int c = 1; c < column && offset < text.size(); ++c) {
            ++offset;
            while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
        }
        return offset;
    }

    // The terminal's part: DA1 and DECRQM answered as xterm answers them.
    void answer(std::string_view bytes) {
        if (bytes.find("\x1b[?1000$p") != std::string_view::npos) send("\x1b[?1000;2$y");
        if (bytes.find("\x1b[c") != std::string_view::npos) send("\x1b[?1;2c");
    }

    // VARMIX is three bright blocks in a lane (idle cells are dark grey). A
    // step is timed when he moves on by one cell in the same lane: the first
    // step of a run also draws a new lane and colour, which the game does by
    // re-seeding from the clock until they differ, at its own pace.
    void observe() {
        int row = 0;
        int column = 0;
        for (int r = 5; r <= 23 && row == 0; r += 2)
            for (int c = 12; c <= 76; c += 4) {
                const auto& cell = model_.at(r, c);
                if (cell.character == U'\u2588' && cell.foreground != 90) {
                    row = r;
                    column = c;
                    break;
                }
            }
        if (row == lastRow_ && column == lastColumn_) return;
        const double now = secondsSince(epoch_);
        if (row != 0 && row == lastRow_ && column == lastColumn_ + 4) {
            if (lastStep_ > 0 && lastWasStep_) intervals_.push_back(now - lastStep_);
            if (std::getenv("BENCH_DEBUG") && lastWasStep_ && now - lastStep_ > 0.15)
                std::fprintf(stderr, "long step: %.1f ms to row %d column %d\n", (now - lastStep_) * 1000, row, column);
            lastWasStep_ = true;
            ++steps_;
        } else {
            lastWasStep_ = row != 0 && lastRow_ == 0;
            ++steps_;
        }
        lastStep_ = now;
        lastRow_ = row;
        lastColumn_ = column;
    }

    termmodel::TerminalModel model_;
    pid_t pid_ = -1;
    int master_ = -1;
    std::size_t bytesRead_ = 0;
    std::size_t reads_ = 0;
    int lastRow_ = 0;
    int lastColumn_ = 0;
    double lastStep_ = 0;
    bool lastWasStep_ = false;
    std::size_t steps_ = 0;
    std::vector<double> intervals_;
    Clock::time_point epoch_ = Clock::now();
};

std::filesystem::path dataFolder() {
    char pattern[] = "/tmp/varmix-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::filesystem::path folder(made);
    std::ofstream(folder / "OPTIONS.DAT", std::ios::binary) << "5,14000\r\n";
    std::ofstream(folder / "TOPSCORE.DAT", std::ios::binary) << "0,0,0,0,0,0,0,0,0,0\r\n";
    return folder;
}

struct Interval {
    double mean = 0;
    double p99Deviation = 0;  // seconds from the expected interval
    std::size_t count = 0;
};

Interval summarise(const std::vector<double>& intervals, double expected) {
    Interval result;
    std::vector<double> deviations;
    for (const double d : intervals) {
        result.mean += d;
        deviations.push_back(std::fabs(d - expected));
    }
    if (deviations.empty()) return result;
    result.count = deviations.size();
    result.mean /= static_cast<double>(deviations.size());
    std::sort(deviations.begin(), deviations.end());
    result.p99Deviation = deviations[std::min(deviations.size() - 1, deviations.size() * 99 / 100)];
    return result;
}

const char* verdict(bool met) { return met ? "goal met" : "GOAL MISSED"; }

// Title, notice, options menu; picks the speed item at (row, column) of the
// speed menu; optionally measures the menu's CPU; starts the game.
bool startGame(Player& p, int speedRow, int speedColumn, double menuSeconds) {
    if (!p.waitFor(24, 36, "(SPACE BAR)")) return false;
    p.send(" ");
    if (!p.waitFor(5, 39, "T H E")) return false;
    p.send(" ");
    p.pump(1.0);
    p.send(" ");
    if (!p.waitFor(3, 30, "G A M E   O P T I O N S")) return false;
    if (menuSeconds > 0) {
        const double cpu = cpuSeconds(p.pid());
        p.pump(menuSeconds);
        const double share = (cpuSeconds(p.pid()) - cpu) / menuSeconds * 100;
        std::printf("CPU in the options menu:           %6.2f %% of one core over %.0f s (goal: under 1 %%) %s\n",
                    share, menuSeconds, verdict(share < 1));
    }
    p.click(10, 29);
    if (!p.waitFor(3, 25, "S E L E C T   G A M E   S P E E D")) return false;
    p.click(speedRow, speedColumn);
    if (!p.waitFor(3, 30, "G A M E   O P T I O N S")) return false;
    return true;
}

bool measureGame(const std::string& program, const char* name, int count, int speedRow, int speedColumn,
                 double seconds, bool menu) {
    const auto folder = dataFolder();
    Player p(program, folder);
    if (!startGame(p, speedRow, speedColumn, menu ? seconds : 0)) return false;
    const std::size_t before = p.bytesRead();
    p.click(19, 29);
    if (!p.waitFor(2, 10, "MIN:") || !p.waitFor(24, 79, "\u255d")) return false;
    if (menu) {
        const double kb = static_cast<double>(p.bytesRead() - before) / 1024;
        std::printf("bytes of the first full playfield:  %6.2f KB (goal: at most 12 KB) %s\n", kb, verdict(kb <= 12));
    }
    p.pump(1.0);  // VARMIX on his way
    p.clearSteps();
    const std::size_t bytes = p.bytesRead();
    const double cpu = cpuSeconds(p.pid());
    p.pump(seconds);
    const double cpuShare = (cpuSeconds(p.pid()) - cpu) / seconds * 100;
    const std::size_t steps = p.steps();
    const double expected = count * 25e-6;
    const Interval interval = summarise(p.intervals(), expected);
    const double perPass = steps == 0 ? 0 : static_cast<double>(p.bytesRead() - bytes) / static_cast<double>(steps);
    std::printf("%s (count %d, expected step %.1f ms):\n", name, count, expected * 1000);
    std::printf("  bytes written per game pass:      %6.1f (goal: at most 64) %s\n", perPass,
                verdict(perPass <= 64 && steps > 0));
    std::printf("  CPU during play:                  %6.2f %% of one core over %.0f s (goal: under 1 %%) %s\n", cpuShare,
                seconds, verdict(cpuShare < 1));
    const double meanError = interval.count ? (interval.mean - expected) / expected * 100 : 100;
    std::printf("  step interval: mean %.2f ms (%+.2f %%), 99th percentile off by %.2f ms over %zu steps"
                " (goals: mean within 1 %%, 99th percentile within 3 ms) %s\n",
                interval.mean * 1000, meanError, interval.p99Deviation * 1000, interval.count,
                verdict(std::fabs(meanError) <= 1 && interval.p99Deviation <= 0.003));
    p.send("\x1b");
    p.pump(0.5);
    std::filesystem::remove_all(folder);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: terminal_bench VARMIX [seconds]\n");
        return 2;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    std::printf("Terminal front-end, varmix in an 80 x 25 pseudo-terminal\n");
    // The speed menu: SLOWEST is item 1 (frame at row 8, column 6), FASTEST
    // item 15 (row 18, column 66); a click inside the frame chooses it.
    bool ok = measureGame(program, "SLOWEST", 18000, 9, 7, seconds, true);
    ok = measureGame(program, "FASTEST", 4000, 19, 67, seconds, false) && ok;
    return ok ? 0 : 1;
}
