// SHA-256, in lower-case hex: of bytes at once, or of values fed in turn.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace hall {

std::string sha256Hex(const std::string& bytes);

// Readies SHA-256 without the machine's OpenSSL configuration, which would
// be read at the first digest otherwise: a replay does so before its walls
// go up, behind which it opens no file.
void prepareDigests();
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

    // A number as eight bytes, low first. Here, where the compiler sees it:
    // a run key feeds millions of them, and a call each cost more than the
    // hashing.
    Sha256& add(std::int64_t value) {
        room(1);
        return put(value);
    }
    // Makes room for `count` numbers, at most roomForNumbers, which put then
    // adds as add does, unchecked.
    static constexpr std::size_t roomForNumbers = 64;
    void room(std::size_t count) {
        if (used_ + 8 * count > sizeof pending_) flush();
    }
    Sha256& put(std::int64_t value) {
        auto bits = static_cast<std::uint64_t>(value);
        if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
        std::memcpy(pending_ + used_, &bits, sizeof bits);
        used_ += sizeof bits;
        return *this;
    }
    // Its length, then its bytes: "ab" then "c" differs from "a" then "bc".
    Sha256& add(const std::string& bytes);
    std::string hex();

private:
    // Hashes what is pending.
    void flush();

    struct Context;
    std::unique_ptr<Context> context_;
    // The values fed in gather here and go to the digest a block at a time.
    unsigned char pending_[16384];
    std::size_t used_ = 0;
};

}  // namespace hall
