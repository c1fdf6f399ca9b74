// Whole-value parsing of the hall's options.
#include "hall/command_line.h"

#include <arpa/inet.h>

#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <string>

namespace hall {

std::optional<long long> wholeNumber(std::string_view text, long long low, long long high) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<ListenAddress> listenAddress(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    boost::system::error_code error;
    boost::asio::ip::make_address(std::string(host), error);
    const std::optional<long long> port = wholeNumber(text.substr(colon + 1), 0, 65535);
    if (error || !port) return std::nullopt;
    return ListenAddress{std::string(host), static_cast<int>(*port)};
}

bool ipAddress(std::string_view text) {
    const std::string address(text);
    in6_addr bytes{};
    return ::inet_pton(AF_INET, address.c_str(), &bytes) == 1 || ::inet_pton(AF_INET6, address.c_str(), &bytes) == 1;
}

std::string shownValue(std::string_view text) {
    std::string shown;
    for (const char c : text) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    return shown;
}

}  // namespace hall
