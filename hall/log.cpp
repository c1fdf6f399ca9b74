// The hall's log lines and the thread that writes them.
#include "hall/log.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "hall/metrics.h"

namespace hall {

namespace {

using Json = nlohmann::ordered_json;

std::atomic<LogForm> chosenForm{LogForm::plain};

// JSON of ASCII alone: a name's other characters as \u escapes, so that no
// byte can drive a terminal; bytes that are no UTF-8 as U+FFFD.
std::string dumped(const Json& j) { return j.dump(-1, ' ', true, Json::error_handler_t::replace); }

// Control characters as '?'.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

std::string stampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return stamp;
}

// Whether standard error is the journal, which stamps each line.
bool journal() {
    static const bool is = isJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO);
    return is;
}

// The lines waiting for standard error, at most `mostBytes` of them.
class Writer {
public:
    void add(std::string line) {
        {
            const std::lock_guard hold(mutex_);
            if (!started_) {
                std::thread([this] { run(); }).detach();
                started_ = true;
            }
            if (waitingBytes_ + line.size() > mostBytes) {
                ++dropped_;
                metrics().countDroppedLogLine();
                return;
            }
            waitingBytes_ += line.size();
            waiting_.push_back(std::move(line));
        }
        changed_.notify_all();
    }

    void flush(std::chrono::milliseconds most) {
        std::unique_lock hold(mutex_);
        changed_.wait_for(hold, most, [&] { return waiting_.empty() && !writing_; });
    }

private:
    static constexpr std::size_t mostBytes = 256 << 10;

    void run() {
        std::unique_lock hold(mutex_);
        for (;;) {
            changed_.wait(hold, [&] { return !waiting_.empty() || dropped_ != 0; });
            std::string out;
            for (const std::string& line : waiting_) out += line;
            waiting_.clear();
            waitingBytes_ = 0;
            if (dropped_ != 0) {
                out += messageText(std::to_string(dropped_) +
                                       " log lines were dropped: standard error did not take them in time",
                                   chosenForm, journal() ? "" : stampNow()) +
                       "\n";
                dropped_ = 0;
            }
            writing_ = true;
            hold.unlock();
            writeAll(out);
            hold.lock();
            writing_ = false;
            changed_.notify_all();
        }
    }

    static void writeAll(const std::string& out) {
        std::size_t at = 0;
        while (at < out.size()) {
            const ssize_t n = ::write(STDERR_FILENO, out.data() + at, out.size() - at);
            if (n > 0) {
                at += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd wait{STDERR_FILENO, POLLOUT, 0};
                ::poll(&wait, 1, 1000);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return;  // closed: nothing to tell
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> waiting_;
    std::size_t waitingBytes_ = 0;
    std::uint64_t dropped_ = 0;
    bool started_ = false;
    bool writing_ = false;
};

Writer& writer() {
    // Never destroyed: its thread may be writing when the process ends.
    static Writer* const one = new Writer;
    return *one;
}

void emit(const std::string& text) { writer().add(text + "\n"); }

std::string stamp() { return journal() ? std::string() : stampNow(); }

std::string plainLine(const std::string& stamp, const std::string& rest) {
    return stamp.empty() ? rest : stamp + " " + rest;
}

Json stamped(const std::string& stamp) {
    Json j = Json::object();
    if (!stamp.empty()) j["time"] = stamp;
    return j;
}

}  // namespace

void setLogForm(LogForm form) { chosenForm = form; }

std::string requestText(const RequestLine& line, LogForm form, const std::string& stamp) {
    if (form == LogForm::json) {
        Json j = stamped(stamp);
        j["client"] = logWord(line.client);
        j["method"] = logWord(line.method);
        j["path"] = logWord(line.path);
        j["status"] = line.status;
        j["bytes"] = line.bytes;
        j["ms"] = line.milliseconds;
        if (!line.note.empty()) j["note"] = line.note;
        return dumped(j);
    }
    return plainLine(stamp, logWord(line.client) + " " + logWord(line.method) + " " + logWord(line.path) + " " +
                                std::to_string(line.status) + " " + std::to_string(line.bytes) + " " +
                                std::to_string(line.milliseconds) + "ms" +
                                (line.note.empty() ? "" : " (" + line.note + ")"));
}

std::string verdictText(const VerdictLine& line, LogForm form, const std::string& stamp) {
    if (form == LogForm::json) {
        Json j = stamped(stamp);
        j["submission"] = line.submission;
        j["name"] = line.name;
        j["entry"] = line.entry != 0 ? Json(line.entry) : Json(nullptr);
        j["verdict"] = line.accepted ? "accepted" : "refused";
        j["score"] = line.score;
        j["cpu_ms"] = line.cpuMilliseconds;
        j["sha256"] = logWord(line.sha256);
        j["words"] = printable(line.words);
        return dumped(j);
    }
    return plainLine(stamp, "verified " + logWord(line.sha256) + " submission=" + std::to_string(line.submission) +
                                " entry=" + (line.entry != 0 ? std::to_string(line.entry) : "-") +
                                " name=" + logWord(line.name) + " " + (line.accepted ? "accepted" : "refused") +
                                " score=" + std::to_string(line.score) +
                                " cpu=" + std::to_string(line.cpuMilliseconds) + "ms: " + printable(line.words));
}

std::string messageText(const std::string& text, LogForm form, const std::string& stamp) {
    if (form == LogForm::json) {
        Json j = stamped(stamp);
        j["message"] = printable(text);
        return dumped(j);
    }
    return plainLine(stamp, "varmix-hall: " + printable(text));
}

void logRequest(const RequestLine& line) { emit(requestText(line, chosenForm, stamp())); }
void logVerdict(const VerdictLine& line) { emit(verdictText(line, chosenForm, stamp())); }
void logMessage(const std::string& text) { emit(messageText(text, chosenForm, stamp())); }

std::string logWord(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string word;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f && byte != '%') {
            word += c;
        } else {
            word += '%';
            word += hex[byte >> 4];
            word += hex[byte & 15];
        }
    }
    return word.empty() ? "-" : word;
}

bool isJournalStream(const char* journalStream, int fd) {
    if (journalStream == nullptr) return false;
    const std::string_view text(journalStream);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    unsigned long long device = 0, inode = 0;
    const auto whole = [](std::string_view part, unsigned long long& into) {
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), into);
        return error == std::errc() && end == part.data() + part.size() && !part.empty();
    };
    if (!whole(text.substr(0, colon), device) || !whole(text.substr(colon + 1), inode)) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    return static_cast<unsigned long long>(info.st_dev) == device &&
           static_cast<unsigned long long>(info.st_ino) == inode;
}

void flushLog(std::chrono::milliseconds most) { writer().flush(most); }

}  // namespace hall
