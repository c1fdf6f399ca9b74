// The hall's HTTP service: the board at /, the API under /api/, the game's
// pages under /play/.
#pragma once

#include <memory>
#include <string>

namespace hall {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8081;
    std::string database;
    std::string webFolder;          // the game's pages, or empty
    int submissionsPerMinute = 30;  // from one client address
    int timeoutSeconds = 5;         // a client silent this long is dropped
    int verifiers = -1;             // replays at once; -1: one per core; 0: none, left to other workers
    int waitSeconds = 5;            // for a queued upload's verdict before answering 202
    int leaseSeconds = 30;          // of the workers' submissions: taken again when it runs out
    int idleSeconds = 5;            // the longest its waits go without looking at the queue
    int connectionsPerClient = 32;  // held at once by one client address
    int uploadMebibytes = 64;       // of upload bodies read into memory at once, by all clients
    std::string trustedProxy;       // a reverse proxy's address, whose X-Forwarded-For names the client
    // The operator's listener (hall/admin.h); port -1 for none. When the
    // default address is taken, and only then, the hall serves without it.
    std::string adminHost = "127.0.0.1";
    int adminPort = 9181;
    bool adminGiven = false;
};

// The operator's listener as options ask, or nothing: when it is off, or
// when the default address is taken (`warning` then says so, for the log
// after the line that says the process serves); throws when an address given
// cannot be listened on.
class AdminListener;
class Store;
std::unique_ptr<AdminListener> adminListener(Store& store, const std::string& host, int port, bool given,
                                             std::string& warning);

// " and its metrics at http://HOST:PORT/metrics", or nothing, for the line
// that says the process serves.
std::string metricsAt(const AdminListener* admin, const std::string& host);

// Serves until SIGTERM or SIGINT, then finishes the requests under way
// (their verifications included) and returns the exit status.
int serve(const ServerOptions& options);

}  // namespace hall
