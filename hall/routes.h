// What the hall answers, by address: the board at /, the API under /api/,
// the game's pages under /play/.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "hall/http_front.h"
#include "hall/pipeline.h"
#include "hall/store.h"

namespace hall {

// Wrong keys a client address may send for names within the window before
// every request of its with a key is refused (429) until the oldest leaves it.
inline constexpr int wrongKeysAllowed = 5;
inline constexpr std::chrono::seconds wrongKeyWindow{15 * 60};

struct RouteOptions {
    std::string webFolder;          // the game's pages, or empty
    int submissionsPerMinute = 30;  // from one client address
};

class Routes final : public Handler {
public:
    Routes(Store& store, Pipeline& pipeline, const RouteOptions& options);
    ~Routes() override;

    std::vector<std::string> methods(const std::string& path) const override;
    bool takesBody(const Request& request) const override;
    std::optional<Reply> beforeBody(const Request& request) override;
    Reply handle(const Request& request) override;

private:
    class RateLimit;
    std::optional<Reply> keysSpent(const Request& request);
    std::optional<Reply> tooOften(const Request& request);
    // The answer, a wrong key in it counted against the client.
    Reply keyTried(const Request& request, const Answer& answer);
    Reply answer(const Request& request);
    Reply board(const Request& request);
    Reply list(const Request& request);
    Reply game(std::int64_t id);
    Reply recording(std::int64_t id, const Request& request);
    Reply page(const Request& request);

    Store& store_;
    Pipeline& pipeline_;
    RouteOptions options_;
    std::unique_ptr<RateLimit> rate_;
    std::unique_ptr<RateLimit> wrongKeys_;  // keys sent for a name that were not its own
};

// A file of the pages' folder for the path below /play/: only plain names
// of letters, digits, '.', '_' and '-' in folders of the same, none
// starting with '.'; a folder gives its index.html. Nothing for any other
// path or a file that is not there.
struct WebFile {
    std::string bytes;
    std::string contentType;
};
std::optional<WebFile> webFile(const std::string& folder, const std::string& path);

}  // namespace hall
