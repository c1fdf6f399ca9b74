// The small deflate encoder of the web page's recordings: zlib's inflate reads
// its streams back byte for byte, at every flush as at the end, and its CRC-32
// is zlib's.
#include "platform/record/builtin_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {
using record::BuiltinDeflate;
using Mode = record::Compressor::Mode;

// Inflates `stream` as far as it goes; `ended` tells whether it ended properly.
std::string inflated(const std::string& stream, bool& ended) {
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char chunk[4096];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    EXPECT_TRUE(result == Z_STREAM_END || result == Z_BUF_ERROR || result == Z_OK) << "inflate says " << result;
    ended = result == Z_STREAM_END;
    inflateEnd(&z);
    return out;
}

std::string randomBytes(std::size_t size, unsigned seed, int alphabet) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random() % static_cast<unsigned>(alphabet));
    return out;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct Case {
    const char* name;
    std::vector<std::string> batches;  // each handed in with a flush but the last, which finishes
};

std::vector<Case> cases() {
    // Entries much like a recording's: a time a few steps of the game's pace
    // after the last, an empty input, now and then a mouse move.
    std::string entries;
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        entries += "\x01";
        entries += static_cast<char>(0x80 | (random() % 8));
        entries += static_cast<char>(random() % 2 + 1);
        entries += "\x03";
        entries += (i % 37 == 0) ? std::string("\x01\x04\x00\x21\x0d", 5) : std::string("\x00", 1);
    }
    return {
        {"nothing", {""}},
        {"one byte", {"x"}},
        {"two bytes, then a third", {"ab", "c"}},
        {"a run longer than the longest match", {std::string(1000, 'z')}},
        {"every byte value", {randomBytes(5000, 1, 256)}},
        {"few byte values", {randomBytes(70000, 2, 3)}},
        {"text repeated beyond the window", {repeated("the lanes are the odd rows 5 to 23; ", 3000)}},
        {"matches across flushes", {"VARMIX recording header", "VARMIX recording header again", "VARMIX"}},
        {"a recording's entries in batches",
         {entries.substr(0, 70000), entries.substr(70000, 1), entries.substr(70001)}},
        {"empty flushes", {"abcabcabc", "", "", "abc", ""}},
    };
}

TEST(BuiltinDeflate, ZlibReadsBackEveryFlushAndTheEnd) {
    for (const Case& c : cases()) {
        BuiltinDeflate deflate;
        std::string stream;
        std::string taken;
        for (std::size_t i = 0; i < c.batches.size(); ++i) {
            const bool last = i + 1 == c.batches.size();
            deflate.compress(c.batches[i].data(), c.batches[i].size(), last ? Mode::finish : Mode::flush, stream);
            taken += c.batches[i];
            bool ended = false;
            // What was handed out so far reads up to here: a cut file keeps all before the cut.
            EXPECT_EQ(inflated(stream, ended), taken) << c.name << ", batch " << i;
            EXPECT_EQ(ended, last) << c.name << ", batch " << i;
        }
    }
}

TEST(BuiltinDeflate, BytesTakenInWithoutAFlushComeOutAtTheNext) {
    BuiltinDeflate deflate;
    std::string stream;
    const std::string first = repeated("0123456789", 100);
    const std::string second = randomBytes(3000, 3, 16);
    deflate.compress(first.data(), first.size(), Mode::more, stream);
    deflate.compress(second.data(), second.size(), Mode::more, stream);
    deflate.compress(nullptr, 0, Mode::flush, stream);
    bool ended = true;
    EXPECT_EQ(inflated(stream, ended), first + second);
    EXPECT_FALSE(ended);
}

TEST(BuiltinDeflate, CompressesARecordingsEntries) {
    const std::string entries = cases()[8].batches[0];
    BuiltinDeflate deflate;
    std::string stream;
    deflate.compress(entries.data(), entries.size(), Mode::finish, stream);
    uLongf zlibSize = compressBound(static_cast<uLong>(entries.size()));
    std::string zlibStream(zlibSize, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlibStream.data()), &zlibSize,
                        reinterpret_cast<const Bytef*>(entries.data()), static_cast<uLong>(entries.size()), 9),
              Z_OK);
    // Far smaller than the entries, and not far from zlib's best.
    EXPECT_LT(stream.size(), entries.size() / 2);
    EXPECT_LT(stream.size(), zlibSize * 2) << "zlib: " << zlibSize;
}

TEST(BuiltinDeflate, Crc32IsZlibs) {
    for (const std::string& bytes : {std::string(), std::string("a"), randomBytes(4097, 4, 256)}) {
        const auto expected = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        EXPECT_EQ(record::builtinCrc32(0, bytes.data(), bytes.size()), expected);
        // Continued in two parts, as a screen's rows are.
        const std::size_t half = bytes.size() / 2;
        EXPECT_EQ(
            record::builtinCrc32(record::builtinCrc32(0, bytes.data(), half), bytes.data() + half, bytes.size() - half),
            expected);
    }
}

}  // namespace
