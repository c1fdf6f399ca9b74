// What the hall's front allows a client, in plain functions: which address a
// request counts against, how many connections an address may hold, which
// part of a recording a Range asks for, and which request heads are refused
// before anything else is done for them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace hall {

// The address a client is known by for its budgets, rate and turn: an IPv4
// address as it is (an IPv4-mapped IPv6 address as IPv4), an IPv6 address
// by its /64, whose holder has all of it. Empty for text that is not an
// address.
std::string clientKey(std::string_view address);

// The address itself, in one spelling: IPv4 as it is (an IPv4-mapped IPv6
// address as IPv4), IPv6 in its shortest form. Empty for text that is not an
// address. The trusted proxy is this one address, never its neighbours.
std::string exactAddress(std::string_view address);

// The client behind a proxy: the rightmost entry of X-Forwarded-For, the one
// the trusted proxy itself added, when it is an address; nothing otherwise.
std::optional<std::string> forwardedClient(std::string_view forwardedFor);

// What clients hold at once, by client key and in all: connections, or the
// bytes of upload bodies read into memory.
class Budget {
public:
    // What one take holds, given back when it ends.
    struct Taken {
        Budget& budget;
        const std::string& key;
        std::int64_t amount = 1;
        ~Taken() { budget.give(key, amount); }
    };

    Budget(std::int64_t perClient, std::int64_t total) : perClient_(perClient), total_(total) {}
    // Counts `amount` for `key`; false, counting nothing, when that would take
    // the client or the hall past its most. An `exempt` key (the trusted
    // proxy) has only the total.
    bool take(const std::string& key, bool exempt, std::int64_t amount = 1);
    void give(const std::string& key, std::int64_t amount = 1);
    std::int64_t held(const std::string& key) const;
    std::int64_t heldInAll() const;

private:
    std::int64_t perClient_;
    std::int64_t total_;
    std::int64_t inAll_ = 0;
    std::map<std::string, std::int64_t> held_;
    mutable std::mutex mutex_;
};

// One range of bytes of a file of `size` bytes, from `first` to `last`
// inclusive.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};
// What a Range header asks of a file of `size` bytes: the whole file
// (nothing), one range, or a refusal (416): a range past the end, or more
// than one. A header in another unit or not understood is ignored, as the
// protocol lets a server do.
struct RangeAsked {
    std::optional<ByteRange> range;
    bool unsatisfiable = false;
};
RangeAsked rangeOf(std::string_view header, std::uint64_t size);

// The bounds of a request's head.
struct HeadLimits {
    std::size_t targetBytes = 2048;  // the path and query
    std::size_t headerBytes = 8192;  // every field's name and value
    std::size_t fields = 64;
};

// The head as the front read it, for the checks that come before routing.
struct HeadSummary {
    std::size_t targetBytes = 0;
    std::size_t headerBytes = 0;
    std::size_t fields = 0;
    int contentLengths = 0;  // Content-Length fields
};

// 414 or 431 when a bound is passed, 400 for more than one Content-Length;
// 0 when the head may go on.
int headProblem(const HeadSummary& head, const HeadLimits& limits);

// What a head too large to be read whole is refused with: 414 when its
// request line holds a target past the bound, 431 otherwise. `target` is
// the target the parser read, or empty when the request line had not ended
// yet; then `start`, as much of the head as came, begins with that line, and
// a line already longer than the bound is 414.
int overlongHead(std::string_view target, std::string_view start, const HeadLimits& limits);

// The text of a query parameter or path, %XX and + decoded; nothing when it
// is malformed.
std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace);

// The query's parameters; a malformed one is left out.
std::map<std::string, std::string> queryParameters(std::string_view query);

}  // namespace hall
