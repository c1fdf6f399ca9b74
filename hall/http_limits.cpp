#include "hall/http_limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace hall {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// `address` as bytes: 4, or 16; nothing when it is not one.
std::optional<std::string> addressBytes(std::string_view address) {
    const std::string text(address);
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return std::string(reinterpret_cast<const char*>(&v4), 4);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::nullopt;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return std::string(reinterpret_cast<const char*>(v6.s6_addr + 12), 4);
    return std::string(reinterpret_cast<const char*>(v6.s6_addr), 16);
}

std::string addressText(const std::string& bytes) {
    char out[INET6_ADDRSTRLEN];
    return ::inet_ntop(bytes.size() == 4 ? AF_INET : AF_INET6, bytes.data(), out, sizeof out);
}

}  // namespace

std::string clientKey(std::string_view address) {
    std::optional<std::string> bytes = addressBytes(address);
    if (!bytes) return {};
    if (bytes->size() == 4) return addressText(*bytes);
    std::fill(bytes->begin() + 8, bytes->end(), '\0');
    return addressText(*bytes) + "/64";
}

std::string exactAddress(std::string_view address) {
    const std::optional<std::string> bytes = addressBytes(address);
    return bytes ? addressText(*bytes) : std::string();
}

std::optional<std::string> forwardedClient(std::string_view forwardedFor) {
    const std::size_t comma = forwardedFor.rfind(',');
    const std::string_view last =
        trimmed(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
    if (clientKey(last).empty()) return std::nullopt;
    return std::string(last);
}

bool Budget::take(const std::string& key, bool exempt, std::int64_t amount) {
    const std::lock_guard hold(mutex_);
    if (inAll_ + amount > total_) return false;
    std::int64_t& mine = held_[key];
    if (!exempt && mine + amount > perClient_) {
        if (mine == 0) held_.erase(key);
        return false;
    }
    mine += amount;
    inAll_ += amount;
    return true;
}

void Budget::give(const std::string& key, std::int64_t amount) {
    const std::lock_guard hold(mutex_);
    const auto it = held_.find(key);
    if (it == held_.end()) return;
    amount = std::min(amount, it->second);
    inAll_ -= amount;
    if ((it->second -= amount) == 0) held_.erase(it);
}

std::int64_t Budget::held(const std::string& key) const {
    const std::lock_guard hold(mutex_);
    const auto it = held_.find(key);
    return it == held_.end() ? 0 : it->second;
}

std::int64_t Budget::heldInAll() const {
    const std::lock_guard hold(mutex_);
    return inAll_;
}

RangeAsked rangeOf(std::string_view header, std::uint64_t size) {
    header = trimmed(header);
    constexpr std::string_view unit = "bytes=";
    if (header.substr(0, unit.size()) != unit) return {};
    const std::string_view asked = trimmed(header.substr(unit.size()));
    if (asked.find(',') != std::string_view::npos) return {std::nullopt, true};
    const std::size_t dash = asked.find('-');
    if (dash == std::string_view::npos) return {};
    const std::string_view from = trimmed(asked.substr(0, dash)), to = trimmed(asked.substr(dash + 1));
    if (from.empty()) {
        // The last `to` bytes.
        const std::optional<std::uint64_t> suffix = decimal(to);
        if (!suffix) return {};
        if (*suffix == 0 || size == 0) return {std::nullopt, true};
        return {ByteRange{size - std::min(*suffix, size), size - 1}, false};
    }
    const std::optional<std::uint64_t> first = decimal(from);
    const std::optional<std::uint64_t> last = to.empty() ? std::optional<std::uint64_t>(size - 1) : decimal(to);
    if (!first || !last) return {};
    if (*first >= size) return {std::nullopt, true};
    if (*last < *first) return {};
    return {ByteRange{*first, std::min(*last, size - 1)}, false};
}

int headProblem(const HeadSummary& head, const HeadLimits& limits) {
    if (head.targetBytes > limits.targetBytes) return 414;
    if (head.headerBytes > limits.headerBytes || head.fields > limits.fields) return 431;
    if (head.contentLengths > 1) return 400;
    return 0;
}

int overlongHead(std::string_view target, std::string_view start, const HeadLimits& limits) {
    if (target.empty()) {
        // All of the line past the method is target, or its version to come.
        const std::string_view line = start.substr(0, start.find('\n'));
        const std::size_t space = line.find(' ');
        target = space == std::string_view::npos ? line : line.substr(space + 1);
    }
    return target.size() > limits.targetBytes ? 414 : 431;
}

std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            unsigned value = 0;
            const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            if (error != std::errc() || end != text.data() + i + 3) return std::nullopt;
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += plusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return out;
}

std::map<std::string, std::string> queryParameters(std::string_view query) {
    std::map<std::string, std::string> parameters;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        const std::optional<std::string> key = percentDecoded(pair.substr(0, eq), true);
        const std::optional<std::string> value =
            percentDecoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
        if (key && value && !key->empty()) parameters.emplace(*key, *value);
    }
    return parameters;
}

}  // namespace hall
