// The hall's front: an event-driven HTTP/1.1 server that no client can hold.
// Connections wait on one event loop, not on threads: a connection costs its
// buffers, and each client address may hold only so many. A request's whole
// head, and its whole body, must come within a deadline, not merely a byte
// now and then; a head past its bounds is answered at once. The work of an
// answer (the database, a verification's wait) runs on pools of threads
// beside the loop, so that a slow answer delays nobody else's.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hall/http_limits.h"

namespace hall {

struct Request {
    std::string method;  // "GET", "HEAD", "POST"
    std::string path;    // as sent, without the query
    std::map<std::string, std::string> parameters;
    std::string address;  // the client's, behind a trusted proxy the forwarded one
    std::string client;   // its key (hall/http_limits.h)
    std::string range;    // the Range header, or empty
    std::string ifNoneMatch;
    std::string authorization;  // the Authorization header, or empty
    std::optional<std::uint64_t> contentLength;
    std::string body;  // an upload's, once read
};

struct Reply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// An error in the API's form, {"error": text}, or as plain text elsewhere.
Reply errorReply(int status, const std::string& text, bool json = true);

// What the front asks of the routes.
class Handler {
public:
    virtual ~Handler() = default;
    // The methods `path` answers to; none when there is no such path.
    virtual std::vector<std::string> methods(const std::string& path) const = 0;
    // Whether the request sends a body the handler wants (an upload).
    virtual bool takesBody(const Request& request) const = 0;
    // Once the head is read, before any body: an answer that ends the
    // request at once (too large, too often), or nothing to go on.
    virtual std::optional<Reply> beforeBody(const Request& request) = 0;
    // The answer, on a thread of the pools; may block.
    virtual Reply handle(const Request& request) = 0;
    // The answer to a body that went past FrontOptions::bodyBytes.
    virtual Reply tooLarge(const Request& request);
};

struct FrontOptions {
    std::string host = "127.0.0.1";
    int port = 8081;
    std::chrono::milliseconds headDeadline{5000};   // from the first wait for a request to its whole head
    std::chrono::milliseconds bodyDeadline{20000};  // for an upload's whole body
    std::chrono::milliseconds writeDeadline{20000};
    int perClient = 32;  // connections held at once by one client address
    int total = 4096;
    std::string trustedProxy;  // an address whose X-Forwarded-For names the client, or empty
    HeadLimits head;
    std::size_t bodyBytes = 1 << 20;
    std::int64_t bodyBytesPerClient = 4 << 20;  // upload bodies held in memory at once by one client
    std::int64_t bodyBytesInAll = 64 << 20;     // and by all
    int readers = 4;                            // threads answering reads
    int uploads = 32;                           // threads answering uploads, which wait for their verdict
    int loops = 0;                              // threads of the event loop; 0: one per core
    bool counted = false;                       // its answers counted in the process's metrics (hall/metrics.h)
    bool logged = true;                         // a line in the log for each request
    std::vector<std::pair<std::string, std::string>> headers;  // on every answer
};

class Front {
public:
    // Listens at once (port 0: any free port); throws when it cannot.
    Front(const FrontOptions& options, Handler& handler);
    ~Front();
    Front(const Front&) = delete;
    Front& operator=(const Front&) = delete;

    int port() const;
    // Serves until stop(): then takes no new connection, finishes the
    // answers under way and returns.
    void run();
    // From any thread.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace hall
