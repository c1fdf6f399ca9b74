// The hall's HTTP service: the board at /, the API under /api/, the game's
// pages under /play/.
#pragma once

#include <string>

namespace hall {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string database;
    std::string webFolder;          // the game's pages, or empty
    int submissionsPerMinute = 30;  // from one client address
    int timeoutSeconds = 5;         // a client silent this long is dropped
    int verifiers = 0;              // replays at once; 0: one per core
};

// Serves until SIGTERM or SIGINT, then finishes the requests under way
// (their verifications included) and returns the exit status.
int serve(const ServerOptions& options);

}  // namespace hall
