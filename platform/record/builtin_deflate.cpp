// The small deflate encoder: one block of fixed Huffman codes for each batch
// of bytes handed in, an empty stored block at a flush to reach a byte
// boundary, and the Adler-32 of everything at the end.
#include "platform/record/builtin_deflate.h"

#include <algorithm>

#include "platform/record/deflate_tables.h"

namespace record {

namespace {
constexpr std::size_t windowSize = 32768;
constexpr int hashBits = 15;
constexpr int minMatch = 3;
constexpr int maxMatch = 258;
constexpr int chainLimit = 64;  // candidates tried for each position
using deflate::distanceBase;
using deflate::distanceExtra;
using deflate::endOfBlock;
using deflate::lengthBase;
using deflate::lengthExtra;

std::uint32_t reversed(std::uint32_t code, int length) {
    std::uint32_t out = 0;
    for (int i = 0; i < length; ++i) out |= ((code >> i) & 1) << (length - 1 - i);
    return out;
}

// The index of the last entry of `base` not above `value`.
template <std::size_t N>
int codeFor(const std::array<int, N>& base, int value) {
    int k = static_cast<int>(N) - 1;
    while (base[k] > value) --k;
    return k;
}

std::uint32_t hashAt(const std::string& bytes, std::size_t at) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    return ((b(at) << 16 | b(at + 1) << 8 | b(at + 2)) * 2654435761u) >> (32 - hashBits);
}
}  // namespace

BuiltinDeflate::BuiltinDeflate() : head_(std::size_t{1} << hashBits, -1), previous_(windowSize, -1) {}

void BuiltinDeflate::putBits(std::uint32_t value, int count, std::string& out) {
    bits_ |= static_cast<std::uint64_t>(value) << bitCount_;
    bitCount_ += count;
    while (bitCount_ >= 8) {
        out.push_back(static_cast<char>(bits_ & 0xff));
        bits_ >>= 8;
        bitCount_ -= 8;
    }
}

// The fixed literal/length code: 0-143 in 8 bits from 0x30, 144-255 in 9
// bits from 0x190, 256-279 in 7 bits from 0, 280-287 in 8 bits from 0xc0;
// Huffman codes go out from their top bit.
void BuiltinDeflate::putSymbol(int symbol, std::string& out) {
    if (symbol < 144)
        putBits(reversed(0x30 + symbol, 8), 8, out);
    else if (symbol < 256)
        putBits(reversed(0x190 + symbol - 144, 9), 9, out);
    else if (symbol < 280)
        putBits(reversed(symbol - 256, 7), 7, out);
    else
        putBits(reversed(0xc0 + symbol - 280, 8), 8, out);
}

void BuiltinDeflate::putMatch(int length, int distance, std::string& out) {
    const int l = codeFor(lengthBase, length);
    putSymbol(257 + l, out);
    putBits(static_cast<std::uint32_t>(length - lengthBase[l]), lengthExtra[l], out);
    const int d = codeFor(distanceBase, distance);
    putBits(reversed(static_cast<std::uint32_t>(d), 5), 5, out);
    putBits(static_cast<std::uint32_t>(distance - distanceBase[d]), distanceExtra[d], out);
}

void BuiltinDeflate::alignToByte(std::string& out) {
    if (bitCount_ > 0) putBits(0, 8 - bitCount_, out);
}

void BuiltinDeflate::remember(std::size_t at) {
    if (at + minMatch > window_.size()) return;
    const std::uint32_t h = hashAt(window_, at);
    const std::int64_t position = static_cast<std::int64_t>(windowStart_ + at);
    previous_[static_cast<std::size_t>(position) % windowSize] = head_[h];
    head_[h] = position;
}

void BuiltinDeflate::encode(std::size_t from, std::string& out) {
    std::size_t at = from;
    while (at < window_.size()) {
        int bestLength = 0;
        int bestDistance = 0;
        if (at + minMatch <= window_.size()) {
            const std::int64_t here = static_cast<std::int64_t>(windowStart_ + at);
            const int longest = static_cast<int>(std::min<std::size_t>(maxMatch, window_.size() - at));
            std::int64_t candidate = head_[hashAt(window_, at)];
            for (int tries = 0; candidate >= 0 && tries < chainLimit; ++tries) {
                const std::int64_t distance = here - candidate;
                if (distance <= 0 || distance > static_cast<std::int64_t>(windowSize) ||
                    candidate < static_cast<std::int64_t>(windowStart_))
                    break;
                const std::size_t c = static_cast<std::size_t>(candidate - static_cast<std::int64_t>(windowStart_));
                int length = 0;
                while (length < longest && window_[c + length] == window_[at + length]) ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = static_cast<int>(distance);
                    if (length == longest) break;
                }
                const std::int64_t next = previous_[static_cast<std::size_t>(candidate) % windowSize];
                if (next >= candidate) break;  // the slot was reused by a later position
                candidate = next;
            }
        }
        if (bestLength >= minMatch) {
            putMatch(bestLength, bestDistance, out);
            for (int i = 0; i < bestLength; ++i) remember(at + i);
            at += static_cast<std::size_t>(bestLength);
        } else {
            putSymbol(static_cast<unsigned char>(window_[at]), out);
            remember(at);
            ++at;
        }
    }
}

void BuiltinDeflate::compress(const char* data, std::size_t size, Mode mode, std::string& out) {
    if (!headerWritten_) {
        // Deflate with a 32 KB window, the fastest level; 0x7801 is a multiple of 31.
        out += '\x78';
        out += '\x01';
        headerWritten_ = true;
    }
    for (std::size_t i = 0; i < size; ++i) {
        adlerA_ = (adlerA_ + static_cast<unsigned char>(data[i])) % 65521;
        adlerB_ = (adlerB_ + adlerA_) % 65521;
    }
    if (size > 0 || mode == Mode::finish) {
        // Positions whose three bytes ran past the end of the last batch get
        // their hash now that the bytes are there.
        const std::size_t from = window_.size();
        window_.append(data, size);
        for (std::size_t at = from >= 2 ? from - 2 : 0; at < from; ++at) remember(at);
        putBits(mode == Mode::finish ? 1 : 0, 1, out);  // the last block or not
        putBits(1, 2, out);                             // fixed Huffman codes
        encode(from, out);
        putSymbol(endOfBlock, out);
        if (window_.size() > windowSize) {
            windowStart_ += window_.size() - windowSize;
            window_.erase(0, window_.size() - windowSize);
        }
    }
    if (mode == Mode::flush) {
        // An empty stored block: its length fields start on a byte boundary.
        putBits(0, 3, out);
        alignToByte(out);
        out += std::string("\x00\x00\xff\xff", 4);
    } else if (mode == Mode::finish) {
        alignToByte(out);
        const std::uint32_t adler = adlerB_ << 16 | adlerA_;
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(adler >> shift & 0xff);
    }
}

std::uint32_t builtinCrc32(std::uint32_t crc, const void* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    const auto* bytes = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

}  // namespace record
