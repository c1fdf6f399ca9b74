// The hall's log lines.
#include "hall/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace hall {

void logLine(const std::string& line) {
    static const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
    static std::mutex writing;
    std::string whole;
    if (!journal) {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", &utc);
        whole = stamp;
    }
    whole += line;
    whole += '\n';
    const std::lock_guard hold(writing);
    std::fwrite(whole.data(), 1, whole.size(), stderr);
}

std::string logWord(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string word;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f && byte != '%') {
            word += c;
        } else {
            word += '%';
            word += hex[byte >> 4];
            word += hex[byte & 15];
        }
    }
    return word.empty() ? "-" : word;
}

}  // namespace hall
