#include "hall/server.h"

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "hall/board.h"
#include "hall/names.h"
#include "hall/pipeline.h"
#include "hall/store.h"
#include "hall/verify.h"
#include "hall/worker.h"

namespace hall {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The board and the API run no script; the game's pages run their own files
// and their WebAssembly.
const char* const boardPolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; base-uri 'none'; "
    "frame-ancestors 'none'";
const char* const pagePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'";

// httplib's pool of workers with a bounded queue: when every worker is busy
// and the queue is full, the listener waits, and new connections wait in the
// kernel's backlog instead of piling up in memory.
class BoundedPool final : public httplib::TaskQueue {
public:
    BoundedPool(std::size_t workers, std::size_t queued) : queued_(queued) {
        for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    }
    void enqueue(std::function<void()> job) override {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return jobs_.size() < queued_ || shutdown_; });
        jobs_.push_back(std::move(job));
        ready_.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shutdown_ = true;
        }
        ready_.notify_all();
        room_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                room_.notify_one();
            }
            job();
        }
    }

    std::size_t queued_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> jobs_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    bool shutdown_ = false;
};

// Submissions a client address made in the last minute.
class RateLimit {
public:
    explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
    // Counts one; the seconds to wait when there were too many already.
    std::optional<int> take(const std::string& address) {
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(mutex_);
        if (recent_.size() > 10000) forgetIdle(now);
        std::deque<Clock::time_point>& times = recent_[address];
        while (!times.empty() && now - times.front() >= std::chrono::minutes(1)) times.pop_front();
        if (static_cast<int>(times.size()) >= perMinute_) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::seconds>(times.front() + std::chrono::minutes(1) - now);
            return static_cast<int>(wait.count()) + 1;
        }
        times.push_back(now);
        return std::nullopt;
    }

private:
    void forgetIdle(Clock::time_point now) {
        for (auto it = recent_.begin(); it != recent_.end();)
            it = it->second.empty() || now - it->second.back() >= std::chrono::minutes(1) ? recent_.erase(it) : ++it;
    }
    int perMinute_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> recent_;
};

// Drops the connections to the hall older than `limit`, whatever they are
// doing: a client that trickles its request a byte at a time passes every
// read's timeout, and enough of them would hold every worker. The library
// does not hand out its connections, so they are found among the process's
// open files (a socket whose local port is the hall's), each known by its
// descriptor and inode from the first time it was seen.
class SlowClientReaper {
public:
    SlowClientReaper(int port, int listening, std::chrono::seconds limit)
        : port_(port), listening_(listening), limit_(limit), thread_([this] { run(); }) {}
    ~SlowClientReaper() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void run() {
        std::map<std::pair<int, ino_t>, Clock::time_point> seen;
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_; })) {
            const Clock::time_point now = Clock::now();
            std::map<std::pair<int, ino_t>, Clock::time_point> still;
            std::error_code error;
            for (const auto& file : std::filesystem::directory_iterator("/proc/self/fd", error)) {
                const int fd = std::atoi(file.path().filename().c_str());
                struct stat info {};
                if (fd == listening_ || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) || !ours(fd)) continue;
                const auto key = std::make_pair(fd, info.st_ino);
                const auto known = seen.find(key);
                const Clock::time_point first = known == seen.end() ? now : known->second;
                if (now - first >= limit_) {
                    ::shutdown(fd, SHUT_RDWR);
                } else {
                    still[key] = first;
                }
            }
            seen = std::move(still);
        }
    }
    bool ours(int fd) const {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
        if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port) == port_;
        if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port) == port_;
        return false;
    }

    int port_;
    int listening_;
    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump() + "\n", "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& error) { sendJson(res, status, {{"error", error}}); }

json entryJson(const Entry& e) {
    return {{"id", e.id},
            {"name", e.name},
            {"score", e.score},
            {"rank", e.rank},
            {"minutes", e.minutes},
            {"speed", e.speed},
            {"played", e.played},
            {"sha256", e.sha256},
            {"length", e.length},
            {"verified_by", e.verifiedBy},
            {"submitted", e.submitted}};
}

// A whole number from `low` to `high`, or nothing.
std::optional<std::int64_t> numberIn(const std::string& text, std::int64_t low, std::int64_t high) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high) return std::nullopt;
    return n;
}

// The filter a request asks for; a value out of range is an error for the
// API and ignored by the board.
std::optional<Filter> filterOf(const httplib::Request& req, bool strict) {
    Filter f;
    struct Field {
        const char* name;
        std::int64_t low, high;
    };
    for (const Field& field :
         {Field{"minutes", 1, 15}, Field{"speed", 1, 15}, Field{"limit", 1, 100}, Field{"offset", 0, 1'000'000'000}}) {
        if (!req.has_param(field.name) || req.get_param_value(field.name).empty()) continue;
        const std::optional<std::int64_t> n = numberIn(req.get_param_value(field.name), field.low, field.high);
        if (!n) {
            if (strict) return std::nullopt;
            continue;
        }
        const std::string name = field.name;
        if (name == "minutes") f.minutes = static_cast<int>(*n);
        if (name == "speed") f.speed = static_cast<int>(*n);
        if (name == "limit") f.limit = static_cast<int>(*n);
        if (name == "offset") f.offset = *n;
    }
    return f;
}

class Hall {
public:
    explicit Hall(const ServerOptions& options)
        : options_(options),
          store_(openStore(options.database)),
          rate_(options.submissionsPerMinute),
          pipeline_(*store_, {std::chrono::seconds(options.waitSeconds), std::chrono::seconds(options.idleSeconds)}) {}

    static int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

    // The queue the workers of this process take from, when they are wanted.
    Queue* workQueue() const { return options_.verifiers != 0 ? &store_->queue() : nullptr; }

    void route(httplib::Server& server) {
        server.Get("/", [this](const httplib::Request& req, httplib::Response& res) { board(req, res); });
        server.Get("/board.css",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content(boardStyle(), "text/css"); });
        server.Get("/api/games", [this](const httplib::Request& req, httplib::Response& res) { list(req, res); });
        server.Get(R"(/api/games/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::optional<Entry> e = store_->entry(std::stoll(req.matches[1]));
            if (!e) return refuse(res, 404, "no such game on the board");
            sendJson(res, 200, entryJson(*e));
        });
        server.Get(R"(/api/games/(\d{1,18})/recording)",
                   [this](const httplib::Request& req, httplib::Response& res) { recording(req, res); });
        server.Post("/api/games", [this](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) { submit(req, res, reader); });
        server.Get(R"(/api/submissions/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
            send(res, pipeline_.submission(std::stoll(req.matches[1])));
        });
    }

private:
    void board(const httplib::Request& req, httplib::Response& res) {
        Filter filter = *filterOf(req, false);
        filter.limit = 50;
        const std::vector<Entry> entries = store_->list(filter);
        res.set_content(boardPage(entries, filter, store_->count(filter)), "text/html; charset=utf-8");
    }

    void list(const httplib::Request& req, httplib::Response& res) {
        const std::optional<Filter> filter = filterOf(req, true);
        if (!filter) return refuse(res, 400, "minutes and speed are 1 to 15, limit 1 to 100, offset 0 or more");
        json games = json::array();
        for (const Entry& e : store_->list(*filter)) games.push_back(entryJson(e));
        sendJson(res, 200, {{"total", store_->count(*filter)}, {"games", games}});
    }

    void recording(const httplib::Request& req, httplib::Response& res) {
        const std::int64_t id = std::stoll(req.matches[1]);
        const std::optional<Entry> e = store_->entry(id);
        std::optional<std::string> bytes = e ? store_->recording(id) : std::nullopt;
        if (!bytes) return refuse(res, 404, "no such game on the board");
        res.set_header("Content-Disposition", "attachment; filename=\"" + recordingFileName(*e) + "\"");
        res.set_content(std::move(*bytes), "application/octet-stream");
    }

    void submit(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        if (req.has_header("Content-Length")) {
            const std::optional<std::int64_t> length =
                numberIn(req.get_header_value("Content-Length"), 0, 1'000'000'000'000);
            if (!length || *length > static_cast<std::int64_t>(largestRecording))
                return refuse(res, 413, "a recording is at most 1 MB");
        }
        const std::optional<std::string> name = playerName(req.get_param_value("name"));
        if (!name) return refuse(res, 400, "a name is 1 to 20 printable characters");
        if (const std::optional<int> wait = rate_.take(req.remote_addr)) {
            res.set_header("Retry-After", std::to_string(*wait));
            return refuse(res, 429, "too many submissions from here: wait " + std::to_string(*wait) + " s");
        }
        std::string bytes;
        bool tooLarge = false;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(4 * options_.timeoutSeconds);
        const bool read = reader([&](const char* data, std::size_t length) {
            if (bytes.size() + length > largestRecording) {
                tooLarge = true;
                return false;
            }
            bytes.append(data, length);
            return Clock::now() < deadline;
        });
        if (tooLarge) return refuse(res, 413, "a recording is at most 1 MB");
        if (!read) return refuse(res, 408, "the recording came too slowly");

        send(res, pipeline_.submit(clientKey(req.remote_addr), *name, bytes));
    }

    static void send(httplib::Response& res, const Answer& answer) {
        for (const auto& [key, value] : answer.headers) res.set_header(key, value);
        sendJson(res, answer.status, answer.body);
    }

    ServerOptions options_;
    std::unique_ptr<Store> store_;
    RateLimit rate_;
    Pipeline pipeline_;
};

}  // namespace

int serve(const ServerOptions& options) {
    // SIGTERM and SIGINT are taken by one thread of their own, which stops
    // the server: the workers finish what they were doing.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    Hall hall(options);
    httplib::Server server;
    server.new_task_queue = [] { return new BoundedPool(64, 256); };
    server.set_read_timeout(options.timeoutSeconds, 0);
    server.set_write_timeout(options.timeoutSeconds, 0);
    server.set_keep_alive_timeout(options.timeoutSeconds);
    server.set_keep_alive_max_count(20);
    server.set_payload_max_length(largestRecording);
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}});
    server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const bool page = req.path.rfind("/play/", 0) == 0;
        res.set_header("Content-Security-Policy", page ? pagePolicy : boardPolicy);
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        std::string what = "unknown";
        try {
            std::rethrow_exception(error);
        } catch (const StoreUnwritable& e) {
            std::fprintf(stderr, "varmix-hall: %s\n", e.what());
            return refuse(res, 503, "the hall's database cannot be reached now: try again in a minute");
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        std::fprintf(stderr, "varmix-hall: %s\n", what.c_str());
        refuse(res, 500, "the hall failed to answer");
    });
    // The library listens with a backlog of 5, which a burst of players
    // overflows: the listening socket is listened on again with room.
    int listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    hall.route(server);
    if (!options.webFolder.empty() && !server.set_mount_point("/play", options.webFolder)) {
        std::fprintf(stderr, "varmix-hall: no web pages in %s\n", options.webFolder.c_str());
        return 1;
    }
    // Port 0 takes any free port; the line below says which.
    const int port = options.port == 0 ? server.bind_to_any_port(options.host)
                                       : (server.bind_to_port(options.host, options.port) ? options.port : -1);
    if (port <= 0) {
        std::fprintf(stderr, "varmix-hall: cannot listen on %s:%d\n", options.host.c_str(), options.port);
        return 1;
    }
    if (listening >= 0) ::listen(listening, 1024);
    // A connection lives at most as long as a slow upload and its replay.
    const SlowClientReaper reaper(port, listening, std::chrono::seconds(6 * options.timeoutSeconds));
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopping, &signal);
        std::fprintf(stderr, "varmix-hall: stopping\n");
        server.stop();
    });
    // A PostgreSQL connection string may hold the database's password: only
    // an SQLite file is named.
    std::fprintf(stderr, "varmix-hall: serving http://%s:%d/ from %s\n", options.host.c_str(), port,
                 isPostgresql(options.database) ? "PostgreSQL" : options.database.c_str());
    // Its own workers, unless left to others: they stop once the requests
    // have been answered, after the replays under way.
    StopFlag stopWorking;
    std::thread workers;
    if (Queue* queue = hall.workQueue()) {
        WorkerOptions work;
        work.jobs = options.verifiers > 0 ? options.verifiers : Hall::cores();
        work.lease = std::chrono::seconds(options.leaseSeconds);
        work.idle = std::chrono::seconds(options.idleSeconds);
        workers = std::thread([queue, work, &stopWorking] { runWorkers(*queue, work, stopWorking); });
    }
    const bool listened = server.listen_after_bind();
    stopWorking.set();
    if (workers.joinable()) workers.join();
    // The stopper waits for a signal that may never come when listening failed.
    if (!listened) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return listened ? 0 : 1;
}

}  // namespace hall
