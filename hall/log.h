// The hall's log: one line per request and per verdict on standard error,
// plain text, stamped with the UTC time unless systemd's journal (which sets
// JOURNAL_STREAM) stamps the lines itself. Nothing a client sends reaches it
// but the path it asked for and its verdict's words, both made harmless.
#pragma once

#include <string>
#include <string_view>

namespace hall {

// Writes `line` and a newline in one piece, after the time when the journal
// does not keep it.
void logLine(const std::string& line);

// `text` as one word of a log line: bytes outside printable ASCII, spaces
// and '%' written as %XX, so no field can end a line, split in two, or
// drive a terminal.
std::string logWord(std::string_view text);

}  // namespace hall
