// Names that read alike are one name; names that mix look-alike scripts or
// hide characters are refused.
#include <gtest/gtest.h>

#include "hall/name_identity.h"

namespace {

TEST(NameIdentity, NamesThatReadAlikeAreOneName) {
    const char* const sameAsAda[] = {
        "Ada", "ADA", "ada",
        "\xef\xbc\xa1\xef\xbd\x84\xef\xbd\x81",  // fullwidth Ａｄａ
    };
    const std::string ada = hall::nameIdentity("Ada").skeleton;
    ASSERT_FALSE(ada.empty());
    for (const char* name : sameAsAda) EXPECT_EQ(hall::nameIdentity(name).skeleton, ada) << name;
    // All Cyrillic, reading as the Latin "ape".
    EXPECT_EQ(hall::nameIdentity("\xd0\xb0\xd1\x80\xd0\xb5").skeleton, hall::nameIdentity("ape").skeleton);
    EXPECT_EQ(hall::nameIdentity("paypal").skeleton, hall::nameIdentity("paypa1").skeleton) << "l and 1";
    for (const char* other : {"Adam", "Bob", "Zoë", "山田"})
        EXPECT_NE(hall::nameIdentity(other).skeleton, ada) << other;
}

TEST(NameIdentity, RefusesMixedScriptsAndInvisibleCharacters) {
    struct Case {
        const char* name;
        const char* refusal;  // nullptr: kept
    };
    const Case cases[] = {
        {"Zoë Ünal", nullptr},
        {"山田 Taro", nullptr},                         // Latin with Han and Japanese is one real name
        {"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", nullptr},  // Иван, all Cyrillic
        {"\xd0\x90"
         "da",
         "mix scripts"},  // Cyrillic А with Latin "da"
        {"\xce\x91"
         "da",
         "mix scripts"},  // Greek Α with Latin
        {"A\xe2\x80\x8b"
         "da",
         "show nothing"},  // zero width space
        {"A\xe2\x80\x8d"
         "da",
         "show nothing"},                     // zero width joiner
        {"Ada\xef\xb8\x8f", "show nothing"},  // variation selector
        {"Ada\xc2\xad", "show nothing"},      // soft hyphen
        {"1\xd9\xa3", "digits"},              // an ASCII and an Arabic-Indic digit
    };
    for (const Case& c : cases) {
        const hall::NameIdentity id = hall::nameIdentity(c.name);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(id.refusal.empty()) << c.name << ": " << id.refusal;
            EXPECT_FALSE(id.skeleton.empty()) << c.name;
        } else {
            EXPECT_NE(id.refusal.find(c.refusal), std::string::npos) << c.name << ": " << id.refusal;
            EXPECT_TRUE(id.skeleton.empty()) << c.name;
        }
    }
}

// The marks real names put on one letter pass; a pile of them does not.
TEST(NameIdentity, RefusesMoreMarksOnOneLetterThanALanguageUses) {
    std::string pile = "A";
    for (char32_t mark = 0x300; mark <= 0x312; ++mark) {  // 19 different combining marks
        pile += static_cast<char>(0xC0 | (mark >> 6));
        pile += static_cast<char>(0x80 | (mark & 0x3F));
    }
    struct Case {
        std::string name;
        bool kept;
    };
    const Case cases[] = {
        {"Nguy\xe1\xbb\x85n", true},                                             // Nguyễn: ễ is e with two marks
        {"Nguye\xcc\x82\xcc\x83n", true},                                        // the same, its marks written apart
        {"\xe0\xa4\x9c\xe0\xa4\xbc\xe0\xa5\x80\xe0\xa4\x82", true},              // ज़ीं: three marks on ज
        {"\xe0\xbd\xa7\xe0\xbe\xa8\xe0\xbe\xb1\xe0\xbd\xb1\xe0\xbd\xb4", true},  // ཧྨྱཱུ: four on ཧ
        {"\xe0\xb2\x95\xe0\xb3\x8b\xe0\xb2\x82", true},                          // ಕೋಂ: four on ಕ in NFD
        {"A\xcc\x80\xcc\x81\xcc\x82\xcc\x83\xcc\x84", false},                    // five on A
        {"\xe1\xbb\x87\xcc\x80\xcc\x81\xcc\x84", false},                         // ệ and three more: five
        {pile, false},
    };
    for (const Case& c : cases) {
        const hall::NameIdentity id = hall::nameIdentity(c.name);
        if (c.kept) {
            EXPECT_TRUE(id.refusal.empty()) << c.name << ": " << id.refusal;
        } else {
            EXPECT_NE(id.refusal.find("at most 4 accents or marks on one letter"), std::string::npos)
                << c.name << ": " << id.refusal;
        }
    }
}

}  // namespace
