// The hall's icon (packaging/varmix.svg), built into the program.
#pragma once

namespace hall {

extern const char* const iconSvg;

}  // namespace hall
