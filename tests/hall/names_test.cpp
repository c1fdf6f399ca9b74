// Player names: what is kept, what is refused; and text made safe for HTML.
#include <gtest/gtest.h>

#include "hall/names.h"

namespace {

TEST(PlayerName, KeepsPrintableNamesOfOneToTwentyCharactersTrimmed) {
    struct Case {
        const char* given;
        const char* kept;  // nullptr: refused
    };
    const Case cases[] = {
        {"Ada", "Ada"},
        {"  Ada Lovelace \t", "Ada Lovelace"},
        {"x", "x"},
        {"12345678901234567890", "12345678901234567890"},
        {"123456789012345678901", nullptr},
        {"Zoë Ünal 山田", "Zoë Ünal 山田"},
        {"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ", "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ"},  // twenty characters, forty bytes
        {"<script>&", "<script>&"},
        {"", nullptr},
        {"   ", nullptr},
        {"a\nb", nullptr},
        {"a\x1b[31mb", nullptr},
        {"a\x7f", nullptr},
        {"a\xc2\x85", nullptr},  // NEL, a C1 control
        {"a\xe2\x80\xae"
         "b",
         nullptr},  // right-to-left override
        {"a\xe2\x81\xa6"
         "b",
         nullptr},  // left-to-right isolate
        {"a\xe2\x80\xa8"
         "b",
         nullptr},  // line separator
        {"\xef\xbb\xbf"
         "a",
         nullptr},                   // byte order mark
        {"a\xff", nullptr},          // not UTF-8
        {"a\xc0\xaf", nullptr},      // an overlong slash
        {"a\xed\xa0\x80", nullptr},  // a surrogate
        {"a\xe2\x82", nullptr},      // cut in a character
    };
    for (const Case& c : cases) {
        const std::optional<std::string> kept = hall::playerName(c.given);
        if (c.kept == nullptr)
            EXPECT_FALSE(kept) << c.given;
        else
            EXPECT_EQ(kept.value_or("(refused)"), c.kept) << c.given;
    }
}

TEST(EscapeHtml, LeavesNoMarkupAndNoWayOutOfAQuotedAttribute) {
    EXPECT_EQ(hall::escapeHtml("<b>&\"x'</b>"), "&lt;b&gt;&amp;&quot;x&#39;&lt;/b&gt;");
    EXPECT_EQ(hall::escapeHtml("Zoë"), "Zoë");
}

}  // namespace
