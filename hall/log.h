// The hall's log: one line per request, per verdict and per message on
// standard error, plain text by default or one JSON object a line, stamped
// with the UTC time unless standard error is systemd's journal (which stamps
// the lines itself). Nothing a client sends reaches it but the path it
// asked for and its verdict's words, both made harmless.
//
// A line is handed to a writing thread of its own and never waits for
// standard error: when it takes nothing for long (a pipe nobody reads),
// lines past a bound are dropped and counted, and the next line written
// says how many.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace hall {

enum class LogForm { plain, json };

// The form of every line from now on (plain unless told).
void setLogForm(LogForm form);

struct RequestLine {
    std::string client;  // an address
    std::string method;  // as sent, or "-"
    std::string path;    // as sent, or "-"
    int status = 0;
    std::uint64_t bytes = 0;  // of the body sent
    std::int64_t milliseconds = 0;
    std::string note;  // "broken", ..., or empty
};

struct VerdictLine {
    std::string sha256;
    std::int64_t submission = 0;
    std::int64_t entry = 0;  // 0 for none
    std::string name;
    bool accepted = false;
    std::int64_t score = 0;
    std::int64_t cpuMilliseconds = 0;
    std::string words;  // the verdict's
};

void logRequest(const RequestLine& line);
void logVerdict(const VerdictLine& line);
// A message for the operator: a fault, a warning, a start or a stop.
void logMessage(const std::string& text);

// The text of each kind of line, without its newline; `stamp` is the time
// to give it, or empty for none.
std::string requestText(const RequestLine& line, LogForm form, const std::string& stamp);
std::string verdictText(const VerdictLine& line, LogForm form, const std::string& stamp);
std::string messageText(const std::string& text, LogForm form, const std::string& stamp);

// `text` as one word of a log line: bytes outside printable ASCII, spaces
// and '%' written as %XX, so no field can end a line, split in two, or
// drive a terminal.
std::string logWord(std::string_view text);

// Whether the file `fd` is the stream that JOURNAL_STREAM's value
// `journalStream` ("DEVICE:INODE", or null when unset) names: systemd sets
// it for a service's standard error, and a child whose standard error was
// sent elsewhere inherits it all the same.
bool isJournalStream(const char* journalStream, int fd);

// Waits at most `most` for the lines handed over to be written (before the
// process ends).
void flushLog(std::chrono::milliseconds most);

}  // namespace hall
