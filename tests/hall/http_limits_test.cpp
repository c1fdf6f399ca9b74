// What the front allows a client: budgets, the client's address, ranges,
// request heads, and the pages' file names.
#include "hall/http_limits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hall/routes.h"

namespace hall {
namespace {

TEST(HttpLimits, ClientKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.2", "127.0.0.2"},
        {"::ffff:10.1.2.3", "10.1.2.3"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"not an address", ""},
        {"127.0.0.1; rm -rf /", ""},
    };
    for (const auto& [address, key] : cases) EXPECT_EQ(clientKey(address), key) << address;
}

// The trusted proxy is one address: a neighbour in its /64, which counts as
// the same client for budgets, is not the proxy.
TEST(HttpLimits, ExactAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.3", "127.0.0.3"},
        {"::ffff:127.0.0.3", "127.0.0.3"},
        {"2001:DB8:0:0::2", "2001:db8::2"},
        {"2001:db8::3", "2001:db8::3"},
        {"::1", "::1"},
        {"2001:db8::/64", ""},
        {"127.0.0.1; rm -rf /", ""},
    };
    for (const auto& [address, exact] : cases) EXPECT_EQ(exactAddress(address), exact) << address;
    EXPECT_EQ(clientKey("2001:db8::2"), clientKey("2001:db8::3"));
    EXPECT_NE(exactAddress("2001:db8::2"), exactAddress("2001:db8::3"));
}

TEST(HttpLimits, TheForwardedClientIsTheRightmostEntry) {
    // The client may put anything before what the proxy adds.
    EXPECT_EQ(forwardedClient("1.2.3.4, 10.0.0.9"), "10.0.0.9");
    EXPECT_EQ(forwardedClient(" 2001:db8::7 "), "2001:db8::7");
    EXPECT_EQ(forwardedClient("10.0.0.9, evil"), std::nullopt);
    EXPECT_EQ(forwardedClient(""), std::nullopt);
}

TEST(HttpLimits, AClientHoldsItsBudgetAndNoMore) {
    Budget budget(2, 5);
    EXPECT_TRUE(budget.take("a", false));
    EXPECT_TRUE(budget.take("a", false));
    EXPECT_FALSE(budget.take("a", false)) << "a third from the same address";
    EXPECT_TRUE(budget.take("b", false)) << "another address is spared";
    EXPECT_TRUE(budget.take("proxy", true));
    EXPECT_TRUE(budget.take("proxy", true)) << "the trusted proxy has only the total";
    EXPECT_FALSE(budget.take("c", false)) << "the total is held";
    budget.give("a");
    EXPECT_EQ(budget.held("a"), 1);
    EXPECT_TRUE(budget.take("c", false));
    budget.give("nobody");  // never taken: nothing changes
    EXPECT_FALSE(budget.take("d", false));
}

// Bodies are counted in bytes: a client's share and the total are bounds on
// the sum, not on the count.
TEST(HttpLimits, BytesAreTakenWholeOrNotAtAll) {
    Budget bytes(4, 6);
    EXPECT_TRUE(bytes.take("a", false, 3));
    EXPECT_FALSE(bytes.take("a", false, 2)) << "past the client's 4";
    EXPECT_EQ(bytes.held("a"), 3) << "a refusal takes nothing";
    EXPECT_TRUE(bytes.take("a", false, 1));
    EXPECT_FALSE(bytes.take("b", false, 3)) << "past the total's 6";
    EXPECT_TRUE(bytes.take("b", false, 2));
    bytes.give("a", 3);
    EXPECT_EQ(bytes.held("a"), 1);
    EXPECT_TRUE(bytes.take("b", false, 2));
    EXPECT_FALSE(bytes.take("c", false, 2)) << "5 of 6 held";
    bytes.give("b", 10);  // more than held: only what was held goes
    EXPECT_EQ(bytes.held("b"), 0);
    EXPECT_TRUE(bytes.take("c", false, 4));
    EXPECT_FALSE(bytes.take("d", false, 2)) << "a's 1 and c's 4 held";
}

TEST(HttpLimits, Ranges) {
    struct Case {
        const char* header;
        bool whole, unsatisfiable;
        std::uint64_t first, last;
    };
    const Case cases[] = {
        {"", true, false, 0, 0},
        {"bytes=0-99", false, false, 0, 99},
        {"bytes=100-", false, false, 100, 999},
        {"bytes=-10", false, false, 990, 999},
        {"bytes=-5000", false, false, 0, 999},
        {"bytes=900-5000", false, false, 900, 999},
        {"bytes=1000-", false, true, 0, 0},
        {"bytes=-0", false, true, 0, 0},
        {"bytes=0-,0-", false, true, 0, 0},  // more than one range is refused, never assembled
        {"bytes=5-1", true, false, 0, 0},    // not understood: ignored
        {"items=0-1", true, false, 0, 0},
        {"bytes=x-1", true, false, 0, 0},
    };
    for (const Case& c : cases) {
        const RangeAsked asked = rangeOf(c.header, 1000);
        EXPECT_EQ(asked.unsatisfiable, c.unsatisfiable) << c.header;
        EXPECT_EQ(!asked.range.has_value(), c.whole || c.unsatisfiable) << c.header;
        if (asked.range) {
            EXPECT_EQ(asked.range->first, c.first) << c.header;
            EXPECT_EQ(asked.range->last, c.last) << c.header;
        }
    }
}

TEST(HttpLimits, HeadProblems) {
    const HeadLimits limits;
    EXPECT_EQ(headProblem({100, 500, 10, 1}, limits), 0);
    EXPECT_EQ(headProblem({9000, 500, 10, 0}, limits), 414);
    EXPECT_EQ(headProblem({100, 9000, 1, 0}, limits), 431);
    EXPECT_EQ(headProblem({100, 500, 65, 0}, limits), 431);
    EXPECT_EQ(headProblem({100, 500, 3, 2}, limits), 400);
}

// A head past what the parser reads is refused for its address when that
// is what made it long: the target the parser read, or the request line
// still coming.
TEST(HttpLimits, AnOverlongHeadIsToldWhatIsTooLong) {
    const HeadLimits limits;
    const std::string long20k(20000, 'a');
    const std::string over(2049, 'a'), at(2048, 'a');
    struct Case {
        std::string target, start;
        int status;
    };
    const Case cases[] = {
        {"", "GET /api/games?x=" + long20k, 414},
        {"", "GET /" + over, 414},
        {"", "GET " + at, 431},
        {"", long20k, 414},
        {over, "X-A: " + long20k, 414},
        {at, "X-A: " + long20k, 431},
        {"/", "X-A: " + long20k, 431},
        {"/", std::string(20000, '\n'), 431},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlongHead(c.target, c.start, limits), c.status) << c.target.size() << " " << c.start.substr(0, 40);
}

TEST(HttpLimits, Queries) {
    const auto p = queryParameters("name=Ada%20L&x=%zz&minutes=2&plus=a+b&=empty&flag");
    EXPECT_EQ(p.at("name"), "Ada L");
    EXPECT_EQ(p.at("minutes"), "2");
    EXPECT_EQ(p.at("plus"), "a b");
    EXPECT_EQ(p.at("flag"), "");
    EXPECT_EQ(p.count("x"), 0u) << "a malformed escape is left out";
    EXPECT_EQ(percentDecoded("%4", false), std::nullopt);
    EXPECT_EQ(percentDecoded("a%2Fb", false), "a/b");
}

TEST(HttpLimits, OnlyPlainNamesOfThePagesFolderAreServed) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "varmix-web-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "index.html") << "index";
    std::ofstream(folder / "page.js") << "script";
    std::ofstream(folder / ".hidden") << "secret";
    std::ofstream(folder / "sub" / "index.html") << "sub";
    std::filesystem::create_symlink("/etc/passwd", folder / "passwd");
    const std::pair<const char*, const char*> cases[] = {
        {"", "index"},         {"index.html", "index"},     {"page.js", "script"}, {"sub/", "sub"},
        {"sub", "sub"},        {"../etc/passwd", nullptr},  {"..", nullptr},       {".hidden", nullptr},
        {"passwd", nullptr},   {"sub/../page.js", nullptr}, {"a%2Fb", nullptr},    {"missing.js", nullptr},
        {"page.js/", nullptr}, {"//etc/passwd", nullptr},
    };
    for (const auto& [path, content] : cases) {
        const std::optional<WebFile> file = webFile(folder.string(), path);
        if (content == nullptr) {
            EXPECT_FALSE(file) << path;
        } else {
            ASSERT_TRUE(file) << path;
            EXPECT_EQ(file->bytes, content) << path;
        }
    }
    EXPECT_EQ(webFile(folder.string(), "page.js")->contentType, "text/javascript; charset=utf-8");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace hall
