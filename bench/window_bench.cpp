// Benchmark of the window front-end: runs varmix-window on a virtual X
// display (Xvfb), brings it to the notice screen with real key presses
// (xdotool) and counts its wake-ups while it waits there, per thread.
//
// Usage: window_bench VARMIX_WINDOW [seconds, default 10]
// Prints a line and exits 0 without measuring when Xvfb or xdotool is missing.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proc_stats.h"
#include "report.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

// Starts a command with fixed arguments (no shell); its output goes to
// `output` (or nowhere), and `keepOpen` stays open in the child.
pid_t start(const std::vector<std::string>& command, int output, int keepOpen = -1, const std::string& folder = ".") {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(output >= 0 ? output : null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepOpen) close(fd);
        if (chdir(folder.c_str()) != 0) _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Runs a command to its end and returns what it printed, or nothing when it
// failed.
std::optional<std::string> capture(const std::vector<std::string>& command) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::nullopt;
    const pid_t pid = start(command, pipeFds[1]);
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0) return true;
    return false;
}

// Xvfb on a display number of its own choosing; returns its pid and sets
// DISPLAY for the commands started after it.
pid_t startDisplay() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    const pid_t pid =
        start({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
              -1, pipeFds[1]);
    close(pipeFds[1]);
    std::string number;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        stop(pid);
        return -1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

template <typename Ready>
bool waitUntil(double seconds, Ready ready) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

struct Geometry {
    int width = 0;
    int height = 0;
};

std::optional<Geometry> windowGeometry(const std::string& window) {
    const auto shell = capture({"xdotool", "getwindowgeometry", "--shell", window});
    if (!shell) return std::nullopt;
    Geometry g;
    std::istringstream lines(*shell);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("WIDTH=", 0) == 0) g.width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) g.height = std::atoi(line.c_str() + 7);
    }
    if (g.width <= 0 || g.height <= 0) return std::nullopt;
    return g;
}

// The colour at the middle of a cell of the 640 x 400 picture, which the
// window shows as large as fits, centred.
std::optional<std::string> cellColour(const std::string& window, int row, int column) {
    const auto g = windowGeometry(window);
    if (!g) return std::nullopt;
    const double scale = std::min(g->width / 640.0, g->height / 400.0);
    const int x = static_cast<int>((g->width - 640 * scale) / 2 + ((column - 1) * 8 + 4) * scale);
    const int y = static_cast<int>((g->height - 400 * scale) / 2 + ((row - 1) * 16 + 8) * scale);
    const std::string crop = "1x1+" + std::to_string(x) + "+" + std::to_string(y);
    return capture({"import", "-window", window, "-crop", crop, "-depth", "8", "rgb:-"});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_bench VARMIX_WINDOW [seconds]\n");
        return 2;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    std::printf("Window front-end, varmix-window under Xvfb (SDL_AUDIODRIVER=dummy)\n");
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (!onPath(tool)) {
            std::printf("  not measured: %s is not installed\n", tool);
            return 0;
        }
    const pid_t display = startDisplay();
    if (display < 0) {
        std::fprintf(stderr, "window_bench: Xvfb did not start\n");
        return 1;
    }
    char pattern[] = "/tmp/varmix-window-bench-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr) {
        stop(display);
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto launched = Clock::now();
    const pid_t pid = start({program}, -1, -1, folder);
    bool ok = false;
    Notes notes;
    std::string window;
    if (!waitUntil(20, [&] {
            const auto found = capture({"xdotool", "search", "--name", "^varmix$"});
            if (found) std::istringstream(*found) >> window;
            return !window.empty();
        })) {
        std::fprintf(stderr, "window_bench: no window titled varmix\n");
    } else {
        std::printf("  time from start to the window: %.1f ms (no goal)\n",
                    std::chrono::duration<double>(Clock::now() - launched).count() * 1000);
        // The title's second stage paints row 5, column 31 white; the notice
        // screen's white panel also covers row 15, column 10 (black on both
        // stages of the title).
        const std::string white(3, static_cast<char>(0xAA));
        capture({"xdotool", "windowfocus", "--sync", window});
        capture({"xdotool", "key", "--window", window, "space"});
        const bool secondStage = waitUntil(10, [&] { return cellColour(window, 5, 31) == white; });
        if (secondStage) capture({"xdotool", "key", "--window", window, "space"});
        if (!secondStage || !waitUntil(10, [&] { return cellColour(window, 15, 10) == white; })) {
            std::fprintf(stderr, "window_bench: the notice screen did not come\n");
        } else {
            // Its tone ends, and a second later the sound device closes.
            const auto came = Clock::now();
            waitUntil(6, [&] { return !soundDeviceOpen(pid); });
            std::printf("  sound device %s %.2f s after the notice screen came (its tone lasts 0.05 s)\n",
                        soundDeviceOpen(pid) ? "still open" : "closed",
                        std::chrono::duration<double>(Clock::now() - came).count());
            const auto before = sampleThreads(pid);
            const auto measured = Clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            const double elapsed = std::chrono::duration<double>(Clock::now() - measured).count();
            const WakeUps idle = wakeUpsBetween(before, sampleThreads(pid), elapsed);
            if (!printWakeUps("on the notice screen", idle, 1, true, "under 1"))
                notes.missedWakeUps("window, notice screen", idle, 1);
            std::printf("  resident memory on the notice screen: %ld KB (no goal)\n", statusKilobytes(pid, "VmRSS"));
            ok = true;
        }
    }
    stop(pid);
    stop(display);
    std::filesystem::remove_all(folder);
    notes.print("Window front-end");
    return ok ? 0 : 1;
}
