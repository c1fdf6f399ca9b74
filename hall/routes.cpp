#include "hall/routes.h"

#include "hall/icon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>

#include "hall/admin.h"
#include "hall/board.h"
#include "hall/dates.h"
#include "hall/digest.h"
#include "hall/log.h"
#include "hall/metrics.h"
#include "hall/name_identity.h"
#include "hall/names.h"
#include "hall/player_keys.h"
#include "hall/verify.h"

namespace hall {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

Reply jsonReply(int status, const json& body) {
    Reply reply;
    reply.status = status;
    reply.contentType = "application/json";
    reply.body = body.dump() + "\n";
    return reply;
}

Reply fromAnswer(const Answer& answer) {
    Reply reply = jsonReply(answer.status, answer.body);
    reply.headers = answer.headers;
    return reply;
}

// "submitted" is when the hall received it; "played", the recording's own
// start, only where it could be true (hall/dates.h).
json entryJson(const Entry& e) {
    json j = {{"id", e.id},
              {"name", e.name},
              {"score", e.score},
              {"rank", e.rank},
              {"minutes", e.minutes},
              {"speed", e.speed},
              {"sha256", e.sha256},
              {"length", e.length},
              {"verified_by", e.verifiedBy},
              {"submitted", e.submitted}};
    if (const std::optional<std::string> played = plausibleStart(e.played, e.submitted)) j["played"] = *played;
    return j;
}

// A whole number from `low` to `high`, or nothing.
std::optional<std::int64_t> numberIn(const std::string& text, std::int64_t low, std::int64_t high) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high) return std::nullopt;
    return n;
}

// "SCORE,ID", as the board's next-page links and an API client send the
// key of the last entry they have.
std::optional<BoardKey> keyOf(const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::string score = text.substr(0, comma);
    const bool negative = !score.empty() && score[0] == '-';
    if (negative) score.erase(0, 1);
    const std::optional<std::int64_t> magnitude = numberIn(score, 0, 999'999'999'999'999'999);
    const std::optional<std::int64_t> id = numberIn(text.substr(comma + 1), 0, 999'999'999'999'999'999);
    if (!magnitude || !id) return std::nullopt;
    return BoardKey{negative ? -*magnitude : *magnitude, *id};
}

// The filter a request asks for; a value out of range is an error for the
// API and ignored by the board.
std::optional<Filter> filterOf(const Request& request, bool strict) {
    Filter f;
    struct Field {
        const char* name;
        std::int64_t low, high;
        std::int64_t Filter::*wide;
        int Filter::*narrow;
    };
    const Field fields[] = {{"minutes", 1, 15, nullptr, &Filter::minutes},
                            {"speed", 1, 15, nullptr, &Filter::speed},
                            {"limit", 1, 100, nullptr, &Filter::limit},
                            {"offset", 0, deepestOffset, &Filter::offset, nullptr}};
    for (const Field& field : fields) {
        const auto it = request.parameters.find(field.name);
        if (it == request.parameters.end() || it->second.empty()) continue;
        const std::optional<std::int64_t> n = numberIn(it->second, field.low, field.high);
        if (!n) {
            if (strict) return std::nullopt;
            continue;
        }
        if (field.wide) f.*field.wide = *n;
        if (field.narrow) f.*field.narrow = static_cast<int>(*n);
    }
    if (const auto it = request.parameters.find("after"); it != request.parameters.end() && !it->second.empty()) {
        f.after = keyOf(it->second);
        if (!f.after && strict) return std::nullopt;
        if (f.after) f.offset = 0;
    }
    return f;
}

// Whether an If-None-Match names `tag` (or is "*"): a list of tags, weak or
// strong, compared weakly, as a GET may.
bool matches(const std::string& ifNoneMatch, const std::string& tag) {
    std::size_t at = 0;
    while (at < ifNoneMatch.size()) {
        std::size_t comma = ifNoneMatch.find(',', at);
        if (comma == std::string::npos) comma = ifNoneMatch.size();
        std::string one = ifNoneMatch.substr(at, comma - at);
        at = comma + 1;
        const std::size_t first = one.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        one = one.substr(first, one.find_last_not_of(" \t") - first + 1);
        if (one == "*") return true;
        if (one.rfind("W/", 0) == 0) one.erase(0, 2);
        if (one == tag) return true;
    }
    return false;
}

// How long a proxy or a browser may keep the board's answers without asking
// again: briefly, so that an entry taken off the board leaves them soon.
const char* const boardCaching = "public, max-age=10, must-revalidate";

// A 200 given its ETag (a hash of its body) and caching; 304 without the
// body when the request already holds that body.
Reply cached(Reply reply, const Request& request, const char* caching) {
    if (reply.status != 200) return reply;
    const std::string tag = "\"" + sha256Hex(reply.body).substr(0, 32) + "\"";
    reply.headers.emplace_back("Cache-Control", caching);
    reply.headers.emplace_back("ETag", tag);
    if (!request.ifNoneMatch.empty() && matches(request.ifNoneMatch, tag)) {
        reply.status = 304;
        reply.body.clear();
    }
    return reply;
}

Reply uncached(Reply reply) {
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

// The id in /api/games/ID, /api/games/ID/recording or /api/submissions/ID.
struct Address {
    enum class Kind {
        none,
        board,
        style,
        icon,
        alive,
        ready,
        games,
        game,
        recording,
        submission,
        nameKey,
        page
    } kind = Kind::none;
    std::int64_t id = 0;
    std::string name;                                                     // /api/names/NAME/key: NAME, decoded
    Address(Kind k = Kind::none, std::int64_t i = 0, std::string n = {})  // NOLINT(google-explicit-constructor)
        : kind(k), id(i), name(std::move(n)) {}
};

Address addressOf(const std::string& path, bool pages) {
    static const std::regex numbered(R"(/api/(games|submissions)/([1-9][0-9]{0,17})(/recording)?)");
    if (path == "/") return {Address::Kind::board};
    if (path == "/board.css") return {Address::Kind::style};
    if (path == "/favicon.svg" || path == "/favicon.ico") return {Address::Kind::icon};
    if (path == "/healthz") return {Address::Kind::alive};
    if (path == "/readyz") return {Address::Kind::ready};
    if (path == "/api/games") return {Address::Kind::games};
    if (pages && (path == "/play" || path.rfind("/play/", 0) == 0)) return {Address::Kind::page};
    static const std::string names = "/api/names/", key = "/key";
    if (path.size() > names.size() + key.size() && path.size() < 256 && path.rfind(names, 0) == 0 &&
        path.compare(path.size() - key.size(), key.size(), key) == 0) {
        const std::optional<std::string> name =
            percentDecoded(std::string_view(path).substr(names.size(), path.size() - names.size() - key.size()), false);
        if (name && name->find('/') == std::string::npos) return {Address::Kind::nameKey, 0, *name};
    }
    std::smatch match;
    if (path.size() < 64 && std::regex_match(path, match, numbered)) {
        const std::int64_t id = std::stoll(match[2]);
        if (match[1] == "games") return {match[3].matched ? Address::Kind::recording : Address::Kind::game, id};
        if (!match[3].matched) return {Address::Kind::submission, id};
    }
    return {};
}

const char* contentTypeOf(const std::string& name) {
    static const std::map<std::string, const char*> types = {{".html", "text/html; charset=utf-8"},
                                                             {".js", "text/javascript; charset=utf-8"},
                                                             {".mjs", "text/javascript; charset=utf-8"},
                                                             {".css", "text/css; charset=utf-8"},
                                                             {".wasm", "application/wasm"},
                                                             {".svg", "image/svg+xml"},
                                                             {".txt", "text/plain; charset=utf-8"},
                                                             {".json", "application/json"},
                                                             {".png", "image/png"},
                                                             {".ico", "image/x-icon"}};
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        if (const auto it = types.find(name.substr(dot)); it != types.end()) return it->second;
    return "application/octet-stream";
}

bool plainName(const std::string& name) {
    if (name.empty() || name[0] == '.' || name.size() > 128) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

std::optional<std::string> readRegular(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= (64 << 20)) {
        std::string content(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t at = 0;
        while (at < content.size()) {
            const ssize_t n = ::read(fd, content.data() + at, content.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        content.resize(at);
        bytes = std::move(content);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::optional<WebFile> webFile(const std::string& folder, const std::string& path) {
    std::string file = folder;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        const std::string name = path.substr(at, slash - at);
        at = slash + 1;
        if (!plainName(name)) return std::nullopt;
        file += "/" + name;
    }
    struct stat info {};
    const bool folderAsked = !path.empty() && path.back() == '/';
    if (::lstat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        file += "/index.html";
    } else if (folderAsked) {
        return std::nullopt;
    }
    std::optional<std::string> bytes = readRegular(file);
    if (!bytes) return std::nullopt;
    return WebFile{std::move(*bytes), contentTypeOf(file)};
}

// Events of each client address (submissions, wrong keys) within a window
// that slides: at most `most` of them.
class Routes::RateLimit {
public:
    RateLimit(int most, std::chrono::seconds window) : most_(most), window_(window) {}
    // Counts one; the seconds to wait when there were too many already.
    std::optional<int> take(const std::string& client) {
        const std::lock_guard hold(mutex_);
        const std::optional<int> wait = waitLocked(client);
        if (!wait) recent_[client].push_back(Clock::now());
        return wait;
    }
    // The seconds to wait when `client` has had its fill, without counting.
    std::optional<int> wait(const std::string& client) {
        const std::lock_guard hold(mutex_);
        return waitLocked(client);
    }
    void count(const std::string& client) {
        const std::lock_guard hold(mutex_);
        waitLocked(client);
        recent_[client].push_back(Clock::now());
    }

private:
    std::optional<int> waitLocked(const std::string& client) {
        const Clock::time_point now = Clock::now();
        if (recent_.size() > 10000) forgetIdle(now);
        std::deque<Clock::time_point>& times = recent_[client];
        while (!times.empty() && now - times.front() >= window_) times.pop_front();
        if (static_cast<int>(times.size()) < most_) return std::nullopt;
        const auto wait = std::chrono::duration_cast<std::chrono::seconds>(times.front() + window_ - now);
        return static_cast<int>(wait.count()) + 1;
    }
    void forgetIdle(Clock::time_point now) {
        for (auto it = recent_.begin(); it != recent_.end();)
            it = it->second.empty() || now - it->second.back() >= window_ ? recent_.erase(it) : ++it;
    }
    int most_;
    std::chrono::seconds window_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> recent_;
};

Routes::Routes(Store& store, Pipeline& pipeline, const RouteOptions& options)
    : store_(store),
      pipeline_(pipeline),
      options_(options),
      rate_(std::make_unique<RateLimit>(options.submissionsPerMinute, std::chrono::minutes(1))),
      wrongKeys_(std::make_unique<RateLimit>(wrongKeysAllowed, wrongKeyWindow)) {}

Routes::~Routes() = default;

std::vector<std::string> Routes::methods(const std::string& path) const {
    switch (addressOf(path, !options_.webFolder.empty()).kind) {
        case Address::Kind::none: return {};
        case Address::Kind::games: return {"GET", "HEAD", "POST"};
        case Address::Kind::nameKey: return {"POST"};
        default: return {"GET", "HEAD"};
    }
}

bool Routes::takesBody(const Request& request) const {
    return request.method == "POST" && addressOf(request.path, false).kind == Address::Kind::games;
}

Reply Routes::tooLarge(const Request&) {
    countUpload(UploadOutcome::tooLarge);
    return errorReply(413, tooLargeWords);
}

namespace {

// A 429 for too many `what` from a client that may come back in `wait` seconds.
Reply tooMany(const std::string& what, int wait) {
    Reply reply = errorReply(429, "too many " + what + " from here: wait " + std::to_string(wait) + " s");
    reply.headers.emplace_back("Retry-After", std::to_string(wait));
    return reply;
}

}  // namespace

// A 429 for a client whose wrong keys are spent, to any request that sends
// a key: a key cannot be guessed faster than a few a quarter of an hour.
std::optional<Reply> Routes::keysSpent(const Request& request) {
    if (!bearerKey(request.authorization)) return std::nullopt;
    const std::optional<int> wait = wrongKeys_->wait(request.client);
    if (!wait) return std::nullopt;
    return tooMany("wrong keys", *wait);
}

std::optional<Reply> Routes::beforeBody(const Request& request) {
    const bool nameKey = request.method == "POST" && addressOf(request.path, false).kind == Address::Kind::nameKey;
    if (!nameKey && !takesBody(request)) return std::nullopt;
    if (nameKey) {
        if (std::optional<Reply> spent = keysSpent(request)) return spent;
        return tooOften(request);
    }
    if (request.contentLength && *request.contentLength > largestRecording) return tooLarge(request);
    const auto refused = [](const std::string& why) {
        countUpload(UploadOutcome::refused);
        return errorReply(400, why);
    };
    const auto name = request.parameters.find("name");
    if (name == request.parameters.end() || !playerName(name->second))
        return refused("a name is 1 to 20 printable characters");
    if (const NameIdentity identity = nameIdentity(*playerName(name->second)); !identity.refusal.empty())
        return refused(identity.refusal);
    std::optional<Reply> spent = keysSpent(request);
    if (!spent) spent = tooOften(request);
    if (spent) countUpload(UploadOutcome::rateLimited);
    return spent;
}

// Uploads and changes of a key share one budget a minute for each client.
std::optional<Reply> Routes::tooOften(const Request& request) {
    const std::optional<int> wait = rate_->take(request.client);
    if (!wait) return std::nullopt;
    return tooMany("submissions", *wait);
}

Reply Routes::handle(const Request& request) {
    try {
        return answer(request);
    } catch (const StoreUnwritable& e) {
        logMessage(e.what());
        return errorReply(503, "the hall's database cannot be reached now: try again in a minute");
    }
}

Reply Routes::answer(const Request& request) {
    const Address address = addressOf(request.path, !options_.webFolder.empty());
    switch (address.kind) {
        case Address::Kind::board: return cached(board(request), request, boardCaching);
        case Address::Kind::style: return Reply{200, "text/css; charset=utf-8", boardStyle(), {}};
        case Address::Kind::icon:
            return Reply{200, "image/svg+xml", iconSvg, {{"Cache-Control", "public, max-age=86400"}}};
        case Address::Kind::alive:
        case Address::Kind::ready: return *healthReply(store_, request.path);
        case Address::Kind::games:
            if (request.method == "POST")
                return uncached(
                    keyTried(request, pipeline_.submit(request.client, *playerName(request.parameters.at("name")),
                                                       request.body, bearerKey(request.authorization))));
            return cached(list(request), request, boardCaching);
        case Address::Kind::game: return cached(game(address.id), request, boardCaching);
        case Address::Kind::recording: return recording(address.id, request);
        case Address::Kind::submission: return uncached(fromAnswer(pipeline_.submission(address.id)));
        case Address::Kind::page: return cached(page(request), request, "no-cache");
        case Address::Kind::nameKey: {
            const std::optional<std::string> name = playerName(address.name);
            if (!name) return uncached(errorReply(400, "a name is 1 to 20 printable characters"));
            return uncached(keyTried(request, pipeline_.changeKey(*name, bearerKey(request.authorization))));
        }
        case Address::Kind::none: break;
    }
    return errorReply(404, "no such address in the hall's API");
}

Reply Routes::keyTried(const Request& request, const Answer& answer) {
    if (answer.name == NameStanding::wrongKey) wrongKeys_->count(request.client);
    return fromAnswer(answer);
}

Reply Routes::board(const Request& request) {
    Filter filter = *filterOf(request, false);
    filter.limit = 50;
    const std::vector<Entry> entries = store_.list(filter);
    return Reply{200, "text/html; charset=utf-8", boardPage(entries, filter, store_.count(filter)), {}};
}

Reply Routes::list(const Request& request) {
    const std::optional<Filter> filter = filterOf(request, true);
    if (!filter)
        return errorReply(400,
                          "minutes and speed are 1 to 15, limit 1 to 100, offset 0 to 10,000 (further down, "
                          "after=SCORE,ID of the last entry seen)");
    json games = json::array();
    for (const Entry& e : store_.list(*filter)) games.push_back(entryJson(e));
    return jsonReply(200, {{"total", store_.count(*filter)}, {"games", games}});
}

Reply Routes::game(std::int64_t id) {
    const std::optional<Entry> e = store_.entry(id);
    if (!e) return errorReply(404, "no such game on the board");
    return jsonReply(200, entryJson(*e));
}

Reply Routes::recording(std::int64_t id, const Request& request) {
    const std::optional<Entry> e = store_.entry(id);
    std::optional<std::string> bytes = e ? store_.recording(id) : std::nullopt;
    if (!bytes) return errorReply(404, "no such game on the board");
    Reply reply{200, "application/octet-stream", {}, {}};
    reply.headers.emplace_back("Accept-Ranges", "bytes");
    reply.headers.emplace_back("Cache-Control", boardCaching);
    reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + recordingFileName(*e) + "\"");
    const std::string size = std::to_string(bytes->size());
    const RangeAsked asked = rangeOf(request.range, bytes->size());
    if (asked.unsatisfiable) {
        Reply refused = errorReply(416, "one range at most, within the recording's " + size + " bytes");
        refused.headers.emplace_back("Content-Range", "bytes */" + size);
        return refused;
    }
    if (asked.range) {
        reply.status = 206;
        reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(asked.range->first) + "-" +
                                                        std::to_string(asked.range->last) + "/" + size);
        reply.body = bytes->substr(asked.range->first, asked.range->last - asked.range->first + 1);
    } else {
        reply.body = std::move(*bytes);
    }
    return reply;
}

// The game's pages run their own files and their WebAssembly.
const char* const pagePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'";

Reply Routes::page(const Request& request) {
    if (request.path == "/play") return Reply{301, "text/plain; charset=utf-8", "/play/\n", {{"Location", "/play/"}}};
    const std::string below = request.path.size() > 5 ? request.path.substr(6) : "";
    std::optional<WebFile> file = webFile(options_.webFolder, below);
    if (!file) return errorReply(404, "no such page", false);
    return Reply{200, std::move(file->contentType), std::move(file->bytes), {{"Content-Security-Policy", pagePolicy}}};
}

}  // namespace hall
