// A small deflate decoder (RFC 1950 and 1951) for builds that have no zlib
// (the web page, which replays recordings): every block type and the Adler-32
// check at the end, taken in pieces of any size and handed out a room at a
// time, with what zlib's inflate calls broken called broken at the same bit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/record/inflater.h"

namespace record {

class BuiltinInflate final : public Inflater {
public:
    Result inflate(const char*& in, std::size_t& inSize, char*& out, std::size_t& room) override;

    // A canonical Huffman code: how many codes each length has, then the
    // symbols in code order; `longest` is its longest code.
    struct Code {
        std::array<std::uint16_t, 16> count{};
        std::array<std::uint16_t, 288> symbol{};
        int longest = 0;
    };

private:
    enum class Part { header, block, stored, codes, trailer, done };

    // What it reads, one unit at a time: a header, a block's start, a byte
    // of a stored block, a symbol with its extra bits, the check. A unit the
    // input runs out in is read again from its start once more is given.
    void begin();
    void rewind();
    unsigned byte();
    int bits(int need);
    void dropToByte();
    int decode(const Code& code);

    Result run();
    void blockStart();
    void dynamicCodes();
    void put(char c);

    Part part_ = Part::header;
    Result ended_ = Result::more;
    bool last_ = false;
    const Code* literals_ = nullptr;
    const Code* distances_ = nullptr;
    Code dynamicLiterals_, dynamicDistances_;
    std::size_t storedLeft_ = 0;
    int copyLeft_ = 0;
    std::size_t copyDistance_ = 0;

    std::array<char, 32768> window_{};
    std::uint64_t total_ = 0;
    std::uint32_t adlerA_ = 1, adlerB_ = 0;

    std::uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    std::uint32_t markBuffer_ = 0;
    int markCount_ = 0;
    std::string taken_;  // the bytes taken in since the unit began, and any not read yet
    std::size_t takenAt_ = 0;

    const char* in_ = nullptr;
    std::size_t inSize_ = 0;
    char* out_ = nullptr;
    std::size_t room_ = 0;
};

}  // namespace record
