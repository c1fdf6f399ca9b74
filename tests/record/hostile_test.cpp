// Recordings made to harm the one who replays them: each is read to a stated
// damage, in memory that does not grow with what it claims to hold.
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/record/format.h"
#include "platform/record/replayer.h"

namespace {
using record::Entry;
using record::Verdict;

// The inside of a stream: numbers and entries as the writer makes them.
struct Inside {
    std::string bytes;
    // Returns the object itself, as the other builders do, so that a whole stream can be written
    // as one chain of calls.
    Inside& byte(std::uint8_t b) {
        bytes.push_back(static_cast<char>(b));
        return *this;
    }
    // Seven bits to a byte, lowest first, with the high bit set on each byte but the last: 2026
    // becomes EA 0F. Zero still takes one byte.
    Inside& number(std::uint64_t v) {
        while (v >= 0x80) {
            byte(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        return byte(static_cast<std::uint8_t>(v));
    }
    // Folds the sign into the lowest bit so that small steps either way stay short: -1 becomes 1,
    // 10 becomes 20. The shift is done unsigned because doubling the largest int64 would overflow.
    Inside& signedNumber(std::int64_t v) {
        return number((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
    }
    Inside& text(const std::string& t) {
        number(t.size());
        bytes += t;
        return *this;
    }
    // A header of the viewer, which keeps no files.
    Inside& header() { return text("varguide").text("1.0").number(2026).number(12).number(17).number(0).number(0); }
    Inside& now(std::int64_t step) { return byte(1).signedNumber(step); }
    Inside& wallClock(std::int64_t step) { return byte(2).number(2026).number(12).number(17).signedNumber(step); }
    // The count goes before the keys, three bytes each, so 4096 keys take 12,291 bytes with the
    // kind and the count.
    Inside& keys(int count) {
        byte(3).number(static_cast<std::uint64_t>(count));
        for (int i = 0; i < count; ++i) byte(0).byte('q').byte(1);
        return *this;
    }
};

// Signature and version stand uncompressed before the zlib stream, so only `inside` is packed.
std::string file(const std::string& inside) {
    std::string out(record::signature);
    out += static_cast<char>(record::formatVersion);
    // `size` goes into compress2 as the room available, enough for the worst case, and comes out
    // as the length written; the unused tail is cut off below.
    uLongf size = compressBound(static_cast<uLong>(inside.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(inside.data()),
              static_cast<uLong>(inside.size()), Z_BEST_COMPRESSION);
    return out + packed.substr(0, size);
}

// `count` screen checks, each of a number written in ten bytes where one
// would do: the most bytes an entry can take.
std::string padded(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += "\x05" + std::string(9, '\x80') + std::string(1, '\0');
    return out;
}

std::string repeated(Inside once, std::size_t times) {
    std::string out;
    out.reserve(once.bytes.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += once.bytes;
    return out;
}
}  // namespace

TEST(HostileRecording, EndsInAStatedDamage) {
    constexpr std::int64_t day = platform::microsPerDay;
    const struct {
        const char* label;
        std::string bytes;
        std::string detail;  // what the damage is
    } cases[] = {
        {"a stream of nothing but zeros", file(std::string(16u << 20, '\0')), "its header is not valid"},
        {"zeros after the header", file(Inside().header().bytes + std::string(16u << 20, '\0')), ""},
        {"a clock that goes back", file(Inside().header().now(5).now(10).now(-1).bytes), "a time that cannot occur"},
        {"a clock step of days", file(Inside().header().now(5).now(3 * day).bytes), "a time that cannot occur"},
        {"a clock at its end", file(Inside().header().now(std::numeric_limits<std::int64_t>::max()).bytes),
         "a time that cannot occur"},
        {"the time of day jumping past its end",
         file(Inside().header().wallClock(std::numeric_limits<std::int64_t>::max()).bytes), "a time that cannot occur"},
        {"thousands of keys at one moment, again and again",
         file(Inside().header().now(1).bytes + repeated(Inside().keys(4096), 100)),
         "it holds more than a run makes in its time"},
        {"a key a second for a year",
         file(Inside().header().now(1).bytes + repeated(Inside().now(1'000'000).keys(1), 31'536'000 / 32)),
         "it lasts longer than the 3 hours a recording may"},
        {"numbers padded to ten bytes, as many a second as a run may make",
         file(Inside().header().now(1).bytes + repeated(Inside{Inside().now(1'000'000).bytes + padded(1990)}, 800)),
         "it holds more than a run makes"},
    };
    for (const auto& c : cases) {
        record::Outcome refusal;
        auto reader = record::Reader::parse(c.bytes, refusal);
        if (reader) {
            while (reader->next()) {
            }
            ASSERT_TRUE(reader->ending()) << c.label;
            refusal = *reader->ending();
        }
        EXPECT_EQ(refusal.verdict, Verdict::damaged) << c.label;
        EXPECT_EQ(refusal.detail, c.detail) << c.label << ": " << refusal.text();
        EXPECT_EQ(refusal.exitStatus(), 1) << c.label;
    }
}
