// The integer text form and the number pictures.
#include <gtest/gtest.h>

#include "platform/picture.h"

using platform::formatPicture;
using platform::integerForm;

TEST(Picture, Formats) {
    struct Case {
        const char* picture;
        double value;
        const char* expected;
    };
    // Halves round away from zero, so 12.5 gives 13 and -0.5 gives -1. A number too wide for its
    // field is written whole after a percent sign, and a minus sign takes up a place of the field.
    // Only the first field is filled; other text is copied as it stands.
    const Case cases[] = {
        {"##", 7, " 7"},
        {"##", 45, "45"},
        {"##", 100, "%100"},
        {"##", 0, " 0"},
        {"#,###,###", 0, "        0"},
        {"#,###,###", 999, "      999"},
        {"#,###,###", 12345, "   12,345"},
        {"#,###,###", 1234567, "1,234,567"},
        {"#,###,###", 9999999, "9,999,999"},
        {"#,###,###", 10000000, "%10,000,000"},
        {"#,###,###", -1234, "   -1,234"},
        {"###,###", 61.49, "     61"},
        {"###,###", 61.5, "     62"},
        {"###,###", 12.5, "     13"},
        {"###,###", -0.5, "     -1"},
        {"###,###", 1000.0000149, "  1,000"},
        {"      BONUS POINTS ARE:###,###", 1234, "      BONUS POINTS ARE:  1,234"},
        {"no field", 5, "no field"},
        {"a ## b ##", 3, "a  3 b ##"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatPicture(c.picture, c.value), c.expected) << c.picture << " with " << c.value;
}

TEST(Picture, IntegerForm) {
    // A number that is not negative has a space where the sign would be, and one space follows
    // every number.
    EXPECT_EQ(integerForm(5), " 5 ");
    EXPECT_EQ(integerForm(-12), "-12 ");
    EXPECT_EQ(integerForm(0), " 0 ");
    // The smallest value has no positive counterpart in 32 bits, so negating it as an int32 before
    // printing would overflow.
    EXPECT_EQ(integerForm(INT32_MIN), "-2147483648 ");
}
