// The integer text form and number pictures.
#include "platform/picture.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform {

// Builds number text without keeping state. A picture is handled in three steps: find its first #
// run, turn the value into digits, and put these back between the untouched text on either side.
std::string integerForm(std::int32_t value) {
    // Widened because 2147483648, the negated lowest value, does not fit in 32 bits.
    const std::int64_t wide = value;
    std::string digits = std::to_string(wide < 0 ? -wide : wide);
    return (wide < 0 ? "-" : " ") + digits + " ";
}

static std::string withCommas(const std::string& digits) {
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // No comma before the first digit: 1234567 gets one with 6 and with 3 digits left, 123
        // none.
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string formatPicture(const std::string& picture, double value) {
    const std::size_t begin = picture.find('#');
    if (begin == std::string::npos) return picture;
    std::size_t end = begin;
    bool commas = false;
    while (end < picture.size() && (picture[end] == '#' || picture[end] == ',')) {
        commas = commas || picture[end] == ',';
        ++end;
    }
    const std::size_t width = end - begin;

    // Rounded half away from zero; kept within what 64 bits hold.
    double rounded = std::round(value);
    constexpr double limit = 9.0e18;
    // Written as a negated test so that NaN fails it too and becomes 0.
    if (!(rounded < limit)) rounded = rounded > 0 ? limit : 0.0;
    if (rounded < -limit) rounded = -limit;
    const auto whole = static_cast<long long>(rounded);
    const unsigned long long magnitude =
        whole < 0 ? 0ULL - static_cast<unsigned long long>(whole) : static_cast<unsigned long long>(whole);
    std::string digits = std::to_string(magnitude);
    if (commas) digits = withCommas(digits);
    // The sign counts toward the width: -5 in "#" gives "%-5".
    if (whole < 0) digits.insert(digits.begin(), '-');

    std::string field;
    if (digits.size() > width)
        field = "%" + digits;
    else
        field = std::string(width - digits.size(), ' ') + digits;
    return picture.substr(0, begin) + field + picture.substr(end);
}

}  // namespace platform
