// A player's key: 256 random bits in base64url, read from a Bearer header,
// compared by its hash.
#include "hall/player_keys.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(PlayerKeys, AreLongRandomAndUrlSafe) {
    std::set<std::string> seen;
    for (int n = 0; n < 1000; ++n) {
        const std::string key = hall::newPlayerKey();
        ASSERT_EQ(key.size(), 43u) << key;
        EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << key;
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 1000u);
    const std::string a = hall::keyHash("one"), b = hall::keyHash("two");
    EXPECT_EQ(a.size(), 64u);
    EXPECT_TRUE(hall::sameKeyHash(a, hall::keyHash("one")));
    EXPECT_FALSE(hall::sameKeyHash(a, b));
    EXPECT_FALSE(hall::sameKeyHash(a, a.substr(0, 63)));
}

TEST(PlayerKeys, AreReadFromABearerHeader) {
    struct Case {
        const char* header;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"Bearer abc-_1", "abc-_1"}, {"bearer abc", "abc"},       {"BEARER  abc ", "abc"},     {"Bearer ", ""},
        {"", std::nullopt},          {"Basic abc", std::nullopt}, {"Bearerabc", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(hall::bearerKey(c.header), c.key) << c.header;
}

}  // namespace
