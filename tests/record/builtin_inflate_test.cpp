// The small deflate decoder of the web page's replays against zlib's inflate:
// streams zlib makes at every level and strategy (stored, fixed and dynamic
// blocks) and the page's own encoder inflate to the same bytes whatever the
// pieces they come in and the room they go to; a stream cut, changed or
// broken anywhere inflates to the same bytes and ends in the same way.
#include "platform/record/builtin_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "platform/record/builtin_deflate.h"

namespace {
using record::Inflater;
using Result = Inflater::Result;

std::string zlibStream(const std::string& bytes, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Recording-like bytes: runs of small numbers with repeats far and near.
std::string sample(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size) {
        if (out.size() > 300 && random() % 3 == 0) {
            const std::size_t from = out.size() - 1 - random() % std::min<std::size_t>(out.size() - 1, 30000);
            out += out.substr(from, 3 + random() % 200);
        } else {
            out.push_back(static_cast<char>(random() % (random() % 2 ? 8 : 256)));
        }
    }
    out.resize(size);
    return out;
}

struct Inflated {
    std::string bytes;
    Result result = Result::more;
    bool operator==(const Inflated&) const = default;
};

// Gives `inflater` the stream `piece` bytes at a time, with `room` bytes to
// inflate into each time, until it ends or makes no progress.
Inflated drive(Inflater& inflater, const std::string& stream, std::size_t piece, std::size_t room) {
    Inflated done;
    std::string out(room, '\0');
    for (std::size_t at = 0; at < stream.size() || done.result == Result::more;) {
        const std::size_t size = std::min(piece, stream.size() - at);
        const char* in = stream.data() + at;
        std::size_t left = size;
        char* next = out.data();
        std::size_t free = room;
        done.result = inflater.inflate(in, left, next, free);
        done.bytes.append(out.data(), room - free);
        at += size - left;
        if (done.result != Result::more || (left == size && free == room)) break;
    }
    return done;
}

Inflated byBuiltin(const std::string& stream, std::size_t piece = 16384, std::size_t room = 16384) {
    record::BuiltinInflate inflater;
    return drive(inflater, stream, piece, room);
}

Inflated byZlib(const std::string& stream) {
    const auto inflater = record::makeInflater();
    return drive(*inflater, stream, 16384, 16384);
}

TEST(BuiltinInflate, InflatesWhatZlibAndTheBuiltinEncoderMakeInAnyPieces) {
    struct Case {
        const char* name;
        int level;
        int strategy;
    };
    const Case cases[] = {{"stored", 0, Z_DEFAULT_STRATEGY},   {"fast", 1, Z_DEFAULT_STRATEGY},
                          {"best", 9, Z_DEFAULT_STRATEGY},     {"fixed", 9, Z_FIXED},
                          {"huffman only", 6, Z_HUFFMAN_ONLY}, {"runs", 6, Z_RLE}};
    for (const std::size_t size : {0u, 1u, 1000u, 70000u}) {
        const std::string bytes = sample(size, static_cast<unsigned>(size));
        std::vector<std::pair<std::string, std::string>> streams;
        for (const Case& c : cases) streams.emplace_back(c.name, zlibStream(bytes, c.level, c.strategy));
        record::BuiltinDeflate encoder;
        std::string own;
        encoder.compress(bytes.data(), bytes.size() / 2, record::Compressor::Mode::flush, own);
        encoder.compress(bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2,
                         record::Compressor::Mode::finish, own);
        streams.emplace_back("builtin", own);
        for (const auto& [name, stream] : streams) {
            for (const auto& [piece, room] : {std::pair<std::size_t, std::size_t>{16384, 16384},
                                              {1, 7},
                                              {5, 1},
                                              {stream.size() + 1, 300},
                                              {333, 100000}}) {
                const Inflated got = byBuiltin(stream, piece, room);
                EXPECT_EQ(got.result, Result::end) << name << " " << size << " " << piece << "/" << room;
                EXPECT_TRUE(got.bytes == bytes) << name << " " << size << " " << piece << "/" << room;
            }
        }
    }
}

// zlib's own ways of ending, each met by a stream made for it, and streams cut
// or with a byte changed anywhere: the same bytes and the same end.
TEST(BuiltinInflate, EndsEveryStreamWhereAndAsZlibDoes) {
    const std::string bytes = sample(40000, 3);
    const std::string stream = zlibStream(bytes, 9, Z_DEFAULT_STRATEGY);
    std::string wrongCheck = stream;
    wrongCheck.back() ^= 1;
    std::string wrongHeader = stream;
    wrongHeader[0] = 0x79;
    const struct {
        const char* name;
        std::string stream;
        Result result;
    } cases[] = {
        {"whole", stream, Result::end},
        {"wrong check", wrongCheck, Result::wrongCheck},
        {"wrong header", wrongHeader, Result::broken},
        {"a preset dictionary", std::string("\x78\xbb\0\0\0\0\x03\0", 8), Result::broken},
        {"reserved block type", std::string("\x78\x9c\x07", 3), Result::broken},
        {"a distance before the start", std::string("\x78\x9c\x03\x02\x00", 5), Result::broken},
        {"a stored length that is not its complement", std::string("\x78\x01\x01\x05\x00\xfa\xfe", 7), Result::broken},
        {"cut in the check", stream.substr(0, stream.size() - 2), Result::more},
        {"cut before the end", stream.substr(0, stream.size() / 2), Result::more},
        {"a bomb", zlibStream(std::string(2u << 20, '\0'), 9, Z_DEFAULT_STRATEGY), Result::end},
    };
    for (const auto& c : cases) {
        const Inflated zlib = byZlib(c.stream);
        EXPECT_EQ(zlib.result, c.result) << c.name;
        EXPECT_TRUE(byBuiltin(c.stream) == zlib) << c.name;
        EXPECT_TRUE(byBuiltin(c.stream, 1, 1) == zlib) << c.name;
    }
    std::mt19937 random(11);
    std::size_t agreed[4] = {};
    for (const std::string& source :
         {stream, zlibStream(bytes, 9, Z_FIXED), zlibStream(bytes, 0, Z_DEFAULT_STRATEGY)}) {
        for (int i = 0; i < 400; ++i) {
            std::string changed = source;
            const std::size_t at = random() % changed.size();
            changed[at] = static_cast<char>(changed[at] ^ (1 + random() % 255));
            const Inflated zlib = byZlib(changed);
            ASSERT_TRUE(byBuiltin(changed) == zlib) << "byte " << at << " of " << source.size();
            ++agreed[static_cast<int>(zlib.result)];
            const std::string cut = source.substr(0, random() % source.size());
            ASSERT_TRUE(byBuiltin(cut, 1 + random() % 5000, 1 + random() % 20000) == byZlib(cut)) << cut.size();
        }
    }
    // The changes met every way of ending but a whole stream.
    EXPECT_GT(agreed[static_cast<int>(Result::broken)], 0u);
    EXPECT_GT(agreed[static_cast<int>(Result::wrongCheck)], 0u);
}

}  // namespace
