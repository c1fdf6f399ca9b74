// The values of the hall's options, each taken whole or refused: a number
// with anything after it, or out of its range, is no number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hall {

// The whole decimal number `text` is, when it lies in [low, high].
std::optional<long long> wholeNumber(std::string_view text, long long low, long long high);

struct ListenAddress {
    std::string host;  // an IPv4 or IPv6 address, without brackets
    int port = 0;      // 0: any free port
};

// ADDR:PORT, ADDR an IP address (IPv6 in brackets or not) and PORT 0 to 65535.
std::optional<ListenAddress> listenAddress(std::string_view text);

// True when `text` is one IPv4 or IPv6 address, written as inet_pton(3)
// reads it (no brackets, no port, no zone).
bool ipAddress(std::string_view text);

// `text` for an error message: printable ASCII kept, every other byte '?',
// so a value pasted with escape sequences cannot drive the terminal.
std::string shownValue(std::string_view text);

}  // namespace hall
