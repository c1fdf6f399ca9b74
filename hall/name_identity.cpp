#include "hall/name_identity.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <memory>
#include <string>

namespace hall {

namespace {

struct SpoofCloser {
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};
struct ResultCloser {
    void operator()(USpoofCheckResult* result) const { uspoof_closeCheckResult(result); }
};

// Characters that show nothing: the default ignorables (joiners, variation
// selectors, the marks that turn text around) and other format characters.
bool invisible(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_charType(c) == U_FORMAT_CHAR;
}

// The most combining marks one letter carries in the names of real
// languages, counted in NFD: the exemplar characters of every locale ICU 72
// knows hold at most three (Kannada's vowel sign ೋ, which NFD takes
// apart), so that a Kannada consonant with it and an anusvara, ಕೋಂ, carries
// four; Vietnamese puts two on a vowel (ệ), Devanagari three on a consonant
// (ज़ीं). More is a pile meant to spill over the lines around it.
constexpr int mostMarks = 4;

// The longest run of combining marks after one character, counted with
// every precomposed letter taken apart (NFD).
int longestMarks(const icu::UnicodeString& decomposed) {
    int longest = 0, run = 0;
    for (int32_t at = 0; at < decomposed.length(); at = decomposed.moveIndex32(at, 1)) {
        run = (U_GET_GC_MASK(decomposed.char32At(at)) & U_GC_M_MASK) != 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

NameIdentity nameIdentity(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString given = icu::UnicodeString::fromUTF8(name);
    for (int32_t at = 0; at < given.length(); at = given.moveIndex32(at, 1))
        if (invisible(given.char32At(at))) return {"", "a name may not hold characters that show nothing"};
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (nfd == nullptr || U_FAILURE(status)) return {"", "a name must be valid text"};
    if (longestMarks(nfd->normalize(given, status)) > mostMarks)
        return {"", "a name may put at most " + std::to_string(mostMarks) + " accents or marks on one letter"};
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString normal = nfkc != nullptr ? nfkc->normalize(given, status) : given;
    if (U_FAILURE(status)) return {"", "a name must be valid text"};

    const std::unique_ptr<USpoofChecker, SpoofCloser> checker(uspoof_open(&status));
    uspoof_setChecks(checker.get(), USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS, &status);
    uspoof_setRestrictionLevel(checker.get(), USPOOF_MODERATELY_RESTRICTIVE);
    const std::unique_ptr<USpoofCheckResult, ResultCloser> result(uspoof_openCheckResult(&status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot check names: ") + u_errorName(status));
    const int32_t found = uspoof_check2(checker.get(), normal.getBuffer(), normal.length(), result.get(), &status);
    if (U_FAILURE(status)) return {"", "a name must be valid text"};
    if ((found & USPOOF_RESTRICTION_LEVEL) != 0)
        return {"",
                "a name may not mix scripts that look alike (write it in one script, with Latin beside it at most)"};
    if ((found & USPOOF_MIXED_NUMBERS) != 0) return {"", "a name may not mix digits of different scripts"};
    if ((found & USPOOF_INVISIBLE) != 0) return {"", "a name may not hold characters that show nothing"};

    normal.foldCase();
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(checker.get(), 0, normal, skeleton, &status);
    if (U_FAILURE(status)) return {"", "a name must be valid text"};
    NameIdentity identity;
    skeleton.toUTF8String(identity.skeleton);
    return identity;
}

}  // namespace hall
