// The recording's zlib stream (RFC 1950) read back: natively by zlib's
// inflate, where there is no zlib (the web page) by the small decoder of
// builtin_inflate.h. Both take the stream in pieces and hand out what it
// inflates to a room at a time, so that neither ever holds more than a piece,
// the room and a window of 32 KB.
#pragma once

#include <cstddef>
#include <memory>

namespace record {

class Inflater {
public:
    enum class Result {
        more,        // all it was given is used, or the room is full: call again
        end,         // the stream ended, and its check matches what it inflated to
        wrongCheck,  // the stream ended, and its check does not match
        broken,      // the stream is not valid deflate
    };
    virtual ~Inflater() = default;
    // Inflates from the `inSize` bytes at `in` into the `room` bytes at `out`,
    // moving both on by what it used and made.
    virtual Result inflate(const char*& in, std::size_t& inSize, char*& out, std::size_t& room) = 0;
};

// The build's inflater, or nothing when it cannot start.
std::unique_ptr<Inflater> makeInflater();

}  // namespace record
