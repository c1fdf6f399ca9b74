// The verdicts of a replay, their exit statuses and their lines.
#include "platform/record/verdict.h"

#include <cstdio>

#include "platform/record/format.h"

namespace record {

// The switch has no default, so a compiler can warn when a new verdict is not given a status here.
int exitStatusOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::whole: return 0;
        case Verdict::cutShort:
        case Verdict::stopped: return 3;
        case Verdict::differs:
        case Verdict::damaged:
        case Verdict::notRecording:
        case Verdict::newerFormat:
        case Verdict::otherProgram:
        case Verdict::cannotReplay: return 1;
    }
    // Reached only by a value outside the enumerators, which counts as wrong rather than as a
    // whole replay.
    return 1;
}

std::string momentText(Micros elapsed) {
    // Room enough for the largest Micros value, about 9.2e12 seconds. 12345678 gives "12.35 s",
    // rounded to hundredths.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(elapsed) / 1e6);
    return text;
}

std::string shownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            shown += "\\\\";
        } else if (c >= ' ' && c <= '~') {
            shown += ch;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    return shown;
}

std::string Outcome::text() const {
    // Both pieces carry their own leading separator and are empty when there is nothing to tell,
    // so the lines below can append them unconditionally.
    const std::string moment = at ? " at " + momentText(*at) : "";
    const std::string more = detail.empty() ? "" : ": " + detail;
    switch (verdict) {
        case Verdict::whole: return "the replay matches the recording to its end" + moment;
        case Verdict::differs: return "the replay differs from the recording" + moment + more;
        // Here the detail replaces "is cut short", so it has to read on from "the recording".
        case Verdict::cutShort: return "the recording " + (detail.empty() ? "is cut short" : detail) + moment;
        case Verdict::stopped: return "the replay was stopped" + moment;
        // Without a moment the file was refused before its replay began, hence the different
        // wording.
        case Verdict::damaged: return at ? "the recording is damaged" + moment + more : "a damaged recording" + more;
        case Verdict::notRecording: return "not a VARMIX recording" + more;
        case Verdict::newerFormat:
            return "a recording of a newer format (" + detail + ") than this program reads (" +
                   std::to_string(formatVersion) + ")";
        case Verdict::otherProgram: return "a recording of " + detail;
        // The detail is the whole line here, so whoever sets this verdict must fill it in.
        case Verdict::cannotReplay: return detail;
    }
    return detail;
}

}  // namespace record
