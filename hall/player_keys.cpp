#include "hall/player_keys.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <strings.h>
#include <cerrno>
#include <stdexcept>

#include "hall/digest.h"

namespace hall {

std::string newPlayerKey() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot draw a player's key: no random source");
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string key;
    unsigned bits = 0;
    int held = 0;
    for (const unsigned char b : bytes) {
        bits = (bits << 8) | b;
        held += 8;
        while (held >= 6) {
            held -= 6;
            key += digits[(bits >> held) & 63];
        }
    }
    if (held > 0) key += digits[(bits << (6 - held)) & 63];
    return key;
}

std::string keyHash(const std::string& key) { return sha256Hex(key); }

bool sameKeyHash(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> bearerKey(const std::string& authorization) {
    if (authorization.size() < 7 || ::strncasecmp(authorization.c_str(), "bearer ", 7) != 0) return std::nullopt;
    std::size_t first = 7;
    while (first < authorization.size() && authorization[first] == ' ') ++first;
    std::size_t last = authorization.size();
    while (last > first && authorization[last - 1] == ' ') --last;
    return authorization.substr(first, last - first);
}

}  // namespace hall
