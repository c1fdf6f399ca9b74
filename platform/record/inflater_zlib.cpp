// The recording's stream read back by zlib.
#include <zlib.h>

#include <cstring>

#include "platform/record/inflater.h"

namespace record {

namespace {
// Keeps one z_stream across calls: start() sets it up, each inflate() points it at the caller's
// buffers and moves the caller's pointers and counts on by what zlib used and made. The destructor
// frees zlib's state only if start() succeeded.
class ZlibInflater final : public Inflater {
public:
    bool start() { return inflateInit(&stream_) == Z_OK && (started_ = true); }
    ~ZlibInflater() override {
        if (started_) inflateEnd(&stream_);
    }

    Result inflate(const char*& in, std::size_t& inSize, char*& out, std::size_t& room) override {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        stream_.avail_in = static_cast<uInt>(inSize);
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = static_cast<uInt>(room);
        const int result = ::inflate(&stream_, Z_NO_FLUSH);
        in += inSize - stream_.avail_in;
        inSize = stream_.avail_in;
        out += room - stream_.avail_out;
        room = stream_.avail_out;
        if (result == Z_STREAM_END) return Result::end;
        // Z_BUF_ERROR means only that no progress was possible this time; Reader::more() itself
        // stops on a call that neither used nor made anything.
        if (result == Z_OK || result == Z_BUF_ERROR) return Result::more;
        // zlib gives a wrong checksum the same code as invalid data, so its message must tell them
        // apart.
        if (result == Z_DATA_ERROR && stream_.msg != nullptr && std::strcmp(stream_.msg, "incorrect data check") == 0)
            return Result::wrongCheck;
        return Result::broken;
    }

private:
    z_stream stream_{};
    bool started_ = false;
};
}  // namespace

std::unique_ptr<Inflater> makeInflater() {
    auto made = std::make_unique<ZlibInflater>();
    if (!made->start()) return nullptr;
    return made;
}

}  // namespace record
