// SHA-256, in lower-case hex: of bytes at once, or of values fed in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace hall {

std::string sha256Hex(const std::string& bytes);

// A digest as the database keeps it, its 32 bytes, from its hex and back.
// Anything but 64 hex digits is not a digest: an error.
std::string digestBytes(const std::string& hex);
std::string digestHex(const std::string& bytes);

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // A number as eight bytes, low first.
    Sha256& add(std::int64_t value);
    // Its length, then its bytes: "ab" then "c" differs from "a" then "bc".
    Sha256& add(const std::string& bytes);
    std::string hex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace hall
