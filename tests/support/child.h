// Runs a piece of a test in a child process: for what must happen in another
// program (two games at once), what may end a process (a kill in the middle
// of a save, a file-size limit), what would hang (a FIFO) or what needs
// another user (permissions, which root passes). The child's work returns a
// short text that the parent reads back.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

class Child {
public:
    struct Options {
        bool unprivileged = false;      // as root, become the user nobody first
        unsigned deadlineSeconds = 60;  // the child is ended by SIGALRM after this
    };

    explicit Child(const std::function<std::string()>& work) : Child(work, Options{}) {}
    Child(const std::function<std::string()>& work, Options options) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            ::alarm(options.deadlineSeconds);
            std::string result;
            if (options.unprivileged && ::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                result = "cannot become the user nobody";
            else
                result = work();
            for (std::size_t done = 0; done < result.size();) {
                const ssize_t wrote = ::write(ends[1], result.data() + done, result.size() - done);
                if (wrote <= 0) break;
                done += static_cast<std::size_t>(wrote);
            }
            ::_exit(0);
        }
        ::close(ends[1]);
        output_ = ends[0];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { result(); }

    // What the work returned, or how the child ended otherwise
    // ("killed by signal 9", "exit status 3").
    std::string result() {
        if (pid_ <= 0) return "fork failed";
        if (output_ >= 0) {
            char buffer[512];
            for (ssize_t got; (got = ::read(output_, buffer, sizeof buffer)) != 0;) {
                if (got < 0) break;
                text_.append(buffer, static_cast<std::size_t>(got));
            }
            ::close(output_);
            output_ = -1;
            int status = 0;
            ::waitpid(pid_, &status, 0);
            if (WIFSIGNALED(status))
                text_ = "killed by signal " + std::to_string(WTERMSIG(status));
            else if (WEXITSTATUS(status) != 0)
                text_ = "exit status " + std::to_string(WEXITSTATUS(status));
        }
        return text_;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string text_;
};

// Children that start their work together: each waits at `wait()` until the
// parent calls `go()`.
class StartingGate {
public:
    StartingGate() {
        if (::pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
    }
    ~StartingGate() { go(); }
    void wait() const {
        ::close(ends_[1]);
        char byte;
        while (::read(ends_[0], &byte, 1) < 0) {
        }
    }
    void go() {
        if (ends_[1] >= 0) ::close(ends_[1]);
        ends_[1] = -1;
    }

private:
    int ends_[2];
};
