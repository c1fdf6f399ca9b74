// A small deflate encoder (RFC 1950 and 1951) for builds that have no zlib:
// fixed Huffman codes and matches found through a hash of three bytes,
// within a window of the last 32 KB. It compresses a recording to within a
// few tenths of what zlib does, and zlib's inflate reads its streams.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/record/compressor.h"

namespace record {

class BuiltinDeflate final : public Compressor {
public:
    BuiltinDeflate();
    void compress(const char* data, std::size_t size, Mode mode, std::string& out) override;

private:
    void putBits(std::uint32_t value, int count, std::string& out);
    void putSymbol(int symbol, std::string& out);
    void putMatch(int length, int distance, std::string& out);
    void alignToByte(std::string& out);
    // Encodes window_ from `from` to its end as one block's symbols.
    void encode(std::size_t from, std::string& out);
    void remember(std::size_t at);

    std::string window_;                  // the last 32 KB taken in, then what is being encoded
    std::uint64_t windowStart_ = 0;       // the stream position of window_[0]
    std::vector<std::int64_t> head_;      // by hash: the latest position with it, or -1
    std::vector<std::int64_t> previous_;  // by position modulo the window: the one before with its hash
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
    bool headerWritten_ = false;
    std::uint32_t adlerA_ = 1, adlerB_ = 0;
};

// The CRC-32 of zlib's crc32, without zlib.
std::uint32_t builtinCrc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace record
