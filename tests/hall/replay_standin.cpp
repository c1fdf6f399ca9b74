// A stand-in for the hall's replaying child, for the tests of how the end
// of a replay is judged: it reads its "recording" on standard input as the
// real one does and shuts itself in the same walls, then does what the
// recording says: "spin" works on until something ends it; "as without
// Landlock" shuts itself in as on a kernel without Landlock; anything else
// is answered with a refusal of its own.
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>

#include "hall/sandbox.h"

int main() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(0, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes == "as without Landlock") hall::testing::pretendNoLandlock(true);
    try {
        hall::enterSandbox();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::flush;
        return hall::exitCannotConfine;
    }
    if (bytes == "spin") {
        // Work the compiler cannot leave out: the count goes to memory each time.
        std::atomic<unsigned long> count{0};
        for (;;) count.fetch_add(1, std::memory_order_relaxed);
    }
    std::cout << R"({"accepted":false,"verdict":"the stand-in's own refusal","score":0,"minutes":0,"speed":0,)"
              << R"("played":"","runKey":""})" << std::flush;
    return 0;
}
