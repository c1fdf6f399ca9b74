// Runs programs in pseudo-terminals and plays the terminal's part for varmix.
#include "pty_player.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

PtyProcess::PtyProcess(const std::vector<std::string>& command, const std::filesystem::path& folder, int columns,
                       int rows) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    started_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (pid_ == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("TERM", "xterm-256color", 1);
        // Sound on, into a file in the folder, to count the tones that
        // sounded (the disk driver wakes like a real device's thread).
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "sound.raw", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
}

PtyProcess::~PtyProcess() {
    if (pid_ > 0) {
        // The wait has no time limit: it relies on the program ending on SIGTERM, and it reaps the
        // child so that no zombie stays behind.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    closeMaster();
}

void PtyProcess::closeMaster() {
    // Setting -1 afterwards makes a second call harmless: readReference closes the reference's
    // master early and the destructor calls this again.
    if (master_ >= 0) close(master_);
    master_ = -1;
}

// The model and the pseudo-terminal must have the same size, or the program's cursor positions
// would not fit the modelled screen.
Player::Player(const std::string& program, const std::filesystem::path& folder)
    : model_(80, 25), process_({program}, folder, 80, 25) {}

void Player::pump(double seconds, bool untilProgramOutput) {
    const auto start = Clock::now();
    for (;;) {
        const double left = seconds - secondsSince(start);
        if (left <= 0) return;
        // poll ignores a negative descriptor, so the second slot stays silent unless a reference
        // is followed.
        pollfd fds[2] = {{process_.master(), POLLIN, 0}, {-1, POLLIN, 0}};
        if (reference_ != nullptr && reference_->process != nullptr) fds[1].fd = reference_->process->master();
        // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the time is over. A
        // timeout or an interrupted poll goes back to the check of the time left.
        if (poll(fds, 2, static_cast<int>(std::ceil(left * 1000))) <= 0) continue;
        // One time for both, taken as soon as either is readable.
        const double now = secondsSince(epoch_);
        if (fds[1].revents != 0) readReference(now);
        // Only the reference had something to say; reading the program's master now could block.
        if (fds[0].revents == 0) continue;
        char buffer[65536];
        const ssize_t n = read(process_.master(), buffer, sizeof buffer);
        if (n <= 0) {  // the program has ended
            ended_ = true;
            return;
        }
        const std::string_view bytes(buffer, static_cast<std::size_t>(n));
        bytesRead_ += bytes.size();
        answer(bytes);
        model_.feed(bytes);
        observe(now);
        if (untilProgramOutput) return;
    }
}

void Player::readReference(double now) {
    char buffer[256];
    const ssize_t n = read(reference_->process->master(), buffer, sizeof buffer);
    if (n <= 0) {  // the reference has finished
        // Clearing the pointer takes the reference out of the next poll. The process object itself
        // belongs to the caller, who still reaps it.
        reference_->process->closeMaster();
        reference_->process = nullptr;
        return;
    }
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '.') continue;
        // A last step of 0 means none seen yet, so the first dot only starts the clock. Dots that
        // arrive in one read share its time, and the later ones record intervals of 0.
        if (reference_->lastStep > 0) reference_->intervals.push_back(now - reference_->lastStep);
        reference_->lastStep = now;
    }
}

bool Player::shows(int row, int column, const std::string& text) const {
    // rowOffset never goes past the end of the row, so substr cannot throw; a short row simply
    // compares unequal.
    return model_.rowText(row).substr(rowOffset(row, column), text.size()) == text;
}

bool Player::waitFor(int row, int column, const std::string& text, double seconds) {
    const auto start = Clock::now();
    while (secondsSince(start) < seconds && !ended_) {
        if (shows(row, column, text)) return true;
        // Returns after each chunk of output, so the text is looked for again as soon as the
        // screen may have changed.
        pump(seconds - secondsSince(start), true);
    }
    std::fprintf(stderr, "terminal_bench: no \"%s\" at row %d, column %d%s; the screen:\n", text.c_str(), row, column,
                 ended_ ? " (the program has ended)" : "");
    for (int r = 1; r <= 25; ++r) std::fprintf(stderr, "%s\n", model_.rowText(r).c_str());
    for (const auto& u : model_.unknown()) std::fprintf(stderr, "unknown: %s\n", u.c_str());
    return false;
}

void Player::send(const std::string& bytes) {
    if (write(process_.master(), bytes.data(), bytes.size()) < 0) std::perror("write");
}

void Player::click(int row, int column) {
    // SGR mouse reports put the column first: click(10, 29) sends "29;10". The three reports are a
    // move with no button held, a press of the left button and its release.
    const std::string at = std::to_string(column) + ";" + std::to_string(row);
    send("\x1b[<35;" + at + "M");
    send("\x1b[<0;" + at + "M");
    send("\x1b[<0;" + at + "m");
}

void Player::clearSteps() {
    // The last position and its time are kept, so the first interval after clearing may have begun
    // before it.
    steps_ = 0;
    intervals_.clear();
}

// The byte offset of a column in a row of UTF-8 text.
std::size_t Player::rowOffset(int row, int column) const {
    // Columns count from 1 and each character is taken as one column. Continuation bytes
    // (10xxxxxx) are skipped with their lead byte: after one three-byte box character, column 2 is
    // at offset 3.
    std::size_t offset = 0;
    const std::string text = model_.rowText(row);
    for (int c = 1; c < column && offset < text.size(); ++c) {
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    }
    return offset;
}

// The terminal's part: DA1 and DECRQM answered as xterm answers them.
void Player::answer(std::string_view bytes) {
    // The 2 says that mouse mode 1000 is known but switched off.
    if (bytes.find("\x1b[?1000$p") != std::string_view::npos) send("\x1b[?1000;2$y");
    if (bytes.find("\x1b[c") != std::string_view::npos) send("\x1b[?1;2c");
}

// VARMIX is three bright blocks in a lane (idle cells are dark grey). A step
// is timed when he moves on by one cell in the same lane: the first step of a
// run also draws a new lane and colour, which the game does by re-seeding
// from the clock until they differ, at its own pace.
void Player::observe(double now) {
    int row = 0;
    int column = 0;
    // The first bright block found, from the top and from the left, stands for his position; row 0
    // means he is not on the screen.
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
    if (row != 0 && row == lastRow_ && column == lastColumn_ + 4) {
        // A jump from row 5, column 76 to row 9, column 12 clears the flag, so the move to column
        // 16 records nothing and the one to column 20 records the first interval. After an empty
        // screen the flag is set at once, and the first move already counts.
        if (lastStep_ > 0 && lastWasStep_) intervals_.push_back(now - lastStep_);
        if (std::getenv("BENCH_DEBUG") && lastWasStep_ && now - lastStep_ > 0.15)
            std::fprintf(stderr, "long step: %.1f ms to row %d column %d\n", (now - lastStep_) * 1000, row, column);
        lastWasStep_ = true;
    } else {
        lastWasStep_ = row != 0 && lastRow_ == 0;
    }
    // Lane changes, appearing and vanishing count here too, so there can be more steps than
    // intervals.
    ++steps_;
    lastStep_ = now;
    lastRow_ = row;
    lastColumn_ = column;
}

}  // namespace bench
