// The operator's listener and the health checks.
#include "hall/admin.h"

#include "hall/metrics.h"

namespace hall {

std::optional<Reply> healthReply(Store& store, const std::string& path) {
    if (path == "/healthz") return Reply{200, "text/plain; charset=utf-8", "alive\n", {}};
    if (path != "/readyz") return std::nullopt;
    try {
        store.schemaVersion();
        return Reply{200, "text/plain; charset=utf-8", "ready\n", {}};
    } catch (const std::exception&) {
        // Counted among the database's errors; a balancer asks often, and
        // the log would say the same every time.
        return errorReply(503, "the hall's database does not answer", false);
    }
}

std::string scrape(Store& store) {
    std::optional<QueueState> queue;
    try {
        queue = store.queue().state();
    } catch (const std::exception&) {
        // The scrape says the database is down.
    }
    return metrics().exposition(queue);
}

std::vector<std::string> AdminRoutes::methods(const std::string& path) const {
    if (path == "/metrics" || path == "/healthz" || path == "/readyz") return {"GET", "HEAD"};
    return {};
}

Reply AdminRoutes::handle(const Request& request) {
    if (std::optional<Reply> health = healthReply(store_, request.path)) return std::move(*health);
    Reply reply{200, "text/plain; version=0.0.4; charset=utf-8", scrape(store_), {}};
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

AdminListener::AdminListener(Store& store, const std::string& host, int port) : routes_(store) {
    // Few and small: its one client is a scraper, and the probes, which
    // come every few seconds and are not logged.
    FrontOptions options;
    options.host = host;
    options.port = port;
    options.loops = 1;
    options.readers = 2;
    options.uploads = 1;
    options.perClient = 8;
    options.total = 64;
    options.logged = false;
    options.headers = {{"X-Content-Type-Options", "nosniff"}};
    front_ = std::make_unique<Front>(options, routes_);
    thread_ = std::thread([this] { front_->run(); });
}

AdminListener::~AdminListener() {
    stop();
    thread_.join();
}

int AdminListener::port() const { return front_->port(); }

void AdminListener::stop() { front_->stop(); }

}  // namespace hall
