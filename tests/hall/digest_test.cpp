// The run key's digest: values fed in turn hash as their bytes at once would,
// however many are fed, so that a run's key never changes with how it is fed.
#include "hall/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {
// A number as Sha256::add feeds it: eight bytes, low first.
std::string eightBytes(std::int64_t value) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i));
    return bytes;
}
}  // namespace

TEST(Digest, ValuesFedInTurnHashAsTheirBytesAtOnce) {
    EXPECT_EQ(hall::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    for (const int count : {0, 1, 8191, 8192, 8193, 300'000}) {
        hall::Sha256 fed;
        std::string all;
        for (int i = 0; i < count; ++i) {
            fed.add(std::int64_t{i} * 2654435761);
            all += eightBytes(std::int64_t{i} * 2654435761);
            if (i % 1000 == 0) {
                const std::string text(static_cast<std::size_t>(i % 70'000), 'x');
                fed.add(text);
                all += eightBytes(static_cast<std::int64_t>(text.size())) + text;
            }
        }
        EXPECT_EQ(fed.hex(), hall::sha256Hex(all)) << count;
    }
}
