// The operator's listener (serve --admin-listen, loopback by default): the
// metrics at /metrics, which strangers never see, and the health checks
// that the public listener answers too.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "hall/http_front.h"
#include "hall/store.h"

namespace hall {

class AdminRoutes final : public Handler {
public:
    explicit AdminRoutes(Store& store) : store_(store) {}
    std::vector<std::string> methods(const std::string& path) const override;
    bool takesBody(const Request&) const override { return false; }
    std::optional<Reply> beforeBody(const Request&) override { return std::nullopt; }
    Reply handle(const Request& request) override;

private:
    Store& store_;
};

// The answer to /healthz (the process answers) or /readyz (its database
// answers too, read as a reader reads), on either listener; nothing for any
// other path.
std::optional<Reply> healthReply(Store& store, const std::string& path);

// The operator's listener at host:port, serving on a thread of its own from
// its making until stop() or its end. Throws when it cannot listen.
class AdminListener {
public:
    AdminListener(Store& store, const std::string& host, int port);
    ~AdminListener();
    AdminListener(const AdminListener&) = delete;
    AdminListener& operator=(const AdminListener&) = delete;
    int port() const;
    void stop();

private:
    AdminRoutes routes_;
    std::unique_ptr<Front> front_;
    std::thread thread_;
};

// The text of a scrape of the process's metrics, the queue read from `store`.
std::string scrape(Store& store);

}  // namespace hall
