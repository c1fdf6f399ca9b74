// The recording's stream made by zlib, at its best compression.
#include <zlib.h>

#include "platform/record/compressor.h"

namespace record {

namespace {
// Feeds the bytes of each call to one deflate stream that lasts from call to call, appending
// output in pieces of up to 16384 bytes. makeCompressor calls start() first and hands the object
// out only if that succeeds.
class ZlibCompressor final : public Compressor {
public:
    bool start() { return deflateInit(&stream_, Z_BEST_COMPRESSION) == Z_OK && (started_ = true); }
    ~ZlibCompressor() override {
        if (started_) deflateEnd(&stream_);
    }

    void compress(const char* data, std::size_t size, Mode mode, std::string& out) override {
        const int flush = mode == Mode::more ? Z_NO_FLUSH : mode == Mode::flush ? Z_SYNC_FLUSH : Z_FINISH;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream_.avail_in = static_cast<uInt>(size);
        char chunk[16384];
        int result = Z_OK;
        do {
            stream_.next_out = reinterpret_cast<Bytef*>(chunk);
            stream_.avail_out = sizeof chunk;
            result = deflate(&stream_, flush);
            // A full chunk may mean more output is waiting, so deflate runs again until it leaves
            // room unused. Finishing also repeats until the stream's end is written, and stops on
            // a stream error, which repeating would not clear.
            out.append(chunk, sizeof chunk - stream_.avail_out);
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END && result != Z_STREAM_ERROR));
    }

private:
    z_stream stream_{};
    bool started_ = false;
};
}  // namespace

std::unique_ptr<Compressor> makeCompressor() {
    auto made = std::make_unique<ZlibCompressor>();
    if (!made->start()) return nullptr;
    return made;
}

std::uint32_t crcOf(std::uint32_t crc, const void* data, std::size_t size) {
    return static_cast<std::uint32_t>(::crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

}  // namespace record
