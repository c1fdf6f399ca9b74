// The data files' line format and their safe replacement on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One line: decimal numbers, "-" before a negative one, "," between them, no
// blanks, carriage return and line feed at the end.
std::string formatNumberLine(const std::vector<std::int32_t>& values);

// Reads the next number from `bytes` at `position`: numbers end at a comma or a
// line end; reading stops at byte 26 or the end. The result is a failure
// message when there is no number ("Input past end of file") or it is too big
// for 32 bits ("Overflow").
struct NumberRead {
    std::int32_t value = 0;
    std::string failure;  // empty on success
};
NumberRead readNumberAt(const std::string& bytes, std::size_t& position);

// The failure message for a system error number (ENOENT "File not found", ...).
std::string failureMessage(int errorNumber, bool reading);

// Reads a whole file; on failure returns nullopt and sets the message.
std::optional<std::string> readWholeFile(const std::string& path, std::string& failure);

// Checks that a file can be created in the folder of `path` (or replaced);
// returns the failure message or empty.
std::string checkWritable(const std::string& path);

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk and
// renames it over `path`, so a reader only ever sees the old or the new file.
// `writeSome` stands for write(2) (tests make it fail midway). Returns the
// failure message, or empty on success.
using WriteFunction = std::function<long(int fd, const char* data, unsigned long size)>;
std::string replaceFile(const std::string& path, const std::string& bytes,
                        const WriteFunction& writeSome = {});

}  // namespace platform
