// The zlib stream (RFC 1950) that holds a recording after its signature, made
// as the recording grows. Natively zlib makes it; a build without zlib (the
// web page) uses the small encoder of builtin_deflate.h. Either stream is
// read back by zlib's inflate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace record {

class Compressor {
public:
    enum class Mode {
        more,    // take the bytes in; output may wait for more
        flush,   // and hand out everything so far, readable up to here
        finish,  // and end the stream
    };
    virtual ~Compressor() = default;
    // Compresses `size` bytes at `data` and appends what comes out to `out`.
    virtual void compress(const char* data, std::size_t size, Mode mode, std::string& out) = 0;
};

// The build's compressor, or nothing when it cannot start.
std::unique_ptr<Compressor> makeCompressor();

// The CRC-32 that zlib's crc32 computes, continued from `crc` (0 to start).
std::uint32_t crcOf(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace record
