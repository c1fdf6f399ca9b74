// The dates the hall shows beside an entry. When the hall received a game
// is its own word; when the game was played is only what the recording's
// header says, which its sender may have written.
#pragma once

#include <optional>
#include <string>

namespace hall {

// The first day a recording can have been made: the day the format began.
inline constexpr const char* firstRecordingDay = "2026-12-16";

// `played` (the recording's start, local time, "YYYY-MM-DD HH:MM:SS") as the
// player's claim, when it could be true of a game the hall received at
// `received` (UTC, the same form): not before the format began and not
// after the upload, give or take the 14 hours by which a local time can run
// ahead of UTC. Nothing otherwise, or when either is not such a time.
std::optional<std::string> plausibleStart(const std::string& played, const std::string& received);

}  // namespace hall
