// SHA-256, in lower-case hex: of bytes at once, or of values fed in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace hall {

std::string sha256Hex(const std::string& bytes);

// Readies SHA-256 without the machine's OpenSSL configuration, which would
// be read at the first digest otherwise: a replay does so before its walls
// go up, behind which it opens no file.
void prepareDigests();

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
