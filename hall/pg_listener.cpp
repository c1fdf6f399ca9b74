#include "hall/pg_listener.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace hall {

namespace {

using Clock = std::chrono::steady_clock;

enum class Ready { socket, stop, failed };

// Until `socket` is ready for `events` (any of its faults included) or
// `stop` is readable; `failed` too after `timeoutMs` (-1: never).
Ready waitFor(int socket, short events, int stop, int timeoutMs) {
    pollfd fds[2] = {{stop, POLLIN, 0}, {socket, events, 0}};
    for (;;) {
        const int n = ::poll(fds, socket >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Ready::failed;
        return fds[0].revents != 0 ? Ready::stop : Ready::socket;
    }
}

// A new connection listening on both channels, or nullptr when the database
// cannot be reached within a few seconds or `stop` became readable. Made
// without blocking, so that stopping need not wait for a server that does
// not answer; TCP's keepalives find a connection cut without a word.
PGconn* connectListening(const std::string& where, int stop) {
    const char* keys[] = {"dbname", "application_name", "keepalives_idle", "keepalives_interval", "keepalives_count",
                          nullptr};
    const char* values[] = {where.c_str(), "varmix-hall listener", "30", "10", "3", nullptr};
    PGconn* conn = PQconnectStartParams(keys, values, 1);
    const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (conn != nullptr && PQstatus(conn) != CONNECTION_BAD && status != PGRES_POLLING_FAILED &&
           status != PGRES_POLLING_OK) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        const short events = status == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        if (left <= 0 || waitFor(PQsocket(conn), events, stop, static_cast<int>(left)) != Ready::socket) break;
        status = PQconnectPoll(conn);
    }
    if (status == PGRES_POLLING_OK) {
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        const std::string listen = std::string("LISTEN ") + workChannel + "; LISTEN " + verdictChannel;
        PGresult* result = PQexec(conn, listen.c_str());
        const bool listening = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (listening) return conn;
    }
    PQfinish(conn);
    return nullptr;
}

// Hands the notifications that arrive to `wakeups` until the connection
// fails (false) or `stop` becomes readable (true).
bool relay(PGconn* conn, Wakeups& wakeups, int stop) {
    for (;;) {
        const Ready ready = waitFor(PQsocket(conn), POLLIN, stop, -1);
        if (ready == Ready::stop) return true;
        if (ready == Ready::failed || PQconsumeInput(conn) == 0) return false;
        while (PGnotify* n = PQnotifies(conn)) {
            if (std::strcmp(n->relname, workChannel) == 0) {
                wakeups.work();
            } else if (std::strcmp(n->relname, verdictChannel) == 0) {
                wakeups.verdict(std::strtoll(n->extra, nullptr, 10));
            }
            PQfreemem(n);
        }
        if (PQstatus(conn) != CONNECTION_OK) return false;
    }
}

}  // namespace

PgListener::PgListener(std::string where, Wakeups& wakeups) : where_(std::move(where)), wakeups_(wakeups) {
    if (::pipe2(stop_, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot listen to the hall's database: ") + std::strerror(errno));
    thread_ = std::thread([this] { run(); });
}

PgListener::~PgListener() {
    const char byte = 0;
    while (::write(stop_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
}

// A fault of the database is not reported here: the waits end when the
// connection is lost, and the requests and workers, looking at the database
// then, meet the fault and say so; their periodic looks carry on without
// the notifications until the connection is made again, a second later.
void PgListener::run() {
    for (;;) {
        if (PGconn* conn = connectListening(where_, stop_[0])) {
            // Anything stored before the listening began is looked for again.
            wakeups_.missed();
            const bool stopping = relay(conn, wakeups_, stop_[0]);
            PQfinish(conn);
            if (stopping) return;
            wakeups_.missed();
        }
        if (waitFor(-1, 0, stop_[0], 1000) == Ready::stop) return;
    }
}

}  // namespace hall
