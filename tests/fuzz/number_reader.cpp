// Fuzz target for the data files' number reader: any bytes, read number by
// number as OPTIONS.DAT and TOPSCORE.DAT are, must give numbers or a failure
// message, always moving forward and never past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    for (;;) {
        const std::size_t before = at;
        const platform::NumberRead read = platform::readNumberAt(bytes, at);
        if (at > bytes.size()) std::abort();
        if (!read.failure.empty()) {
            if (read.failure != "Input past end of file" && read.failure != "Overflow") std::abort();
            if (read.value != 0) std::abort();
            break;
        }
        // A number read consumed at least one byte, so the loop ends.
        if (at == before) std::abort();
    }
    return 0;
}
