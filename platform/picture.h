// Number forms on screen: the integer text form and number pictures such as
// "##" and "#,###,###".
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A blank or "-", the digits, one trailing blank: 5 gives " 5 ", -12 "-12 ".
std::string integerForm(std::int32_t value);

// The picture with its number field (the first run of "#" and "," that begins
// with "#") replaced by the value: rounded half away from zero, right-aligned,
// commas when the run holds one, "%" and the full digits when too wide.
std::string formatPicture(const std::string& picture, double value);

}  // namespace platform
