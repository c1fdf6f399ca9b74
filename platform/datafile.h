// The data files' line format and their safe reading and replacement on disk.
#pragma once

#include <cstddef>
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

// The data files are a few dozen bytes; reading stops after this many.
inline constexpr std::size_t dataFileLimit = 64 * 1024;

// An exclusive lock on a data file: while one program holds it, every other
// program that reads, writes or holds the same file waits. Two games sharing a
// folder hold TOPSCORE.DAT from reading the table to writing it back, so that
// neither loses the other's score. The lock is an flock on the file itself;
// it follows the file across a replacement (see replaceFile) and ends with
// the object or the process.
class FileHold {
public:
    FileHold() = default;
    explicit FileHold(int fd) : fd_(fd) {}
    FileHold(FileHold&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHold& operator=(FileHold&& other) noexcept;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    ~FileHold();

    bool holds() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Waits for and takes the lock on the file `path` names (through symbolic
// links). Holds nothing when there is no such regular file: a file that does
// not exist yet is locked when it is first written.
FileHold holdFile(const std::string& path);

// Reads a whole data file; on failure returns nullopt and sets the message.
// Only a regular file is read (a FIFO or a device is refused at once, never
// waited on), and only its first dataFileLimit bytes. Unless `held` (this
// program holds the file already), a writer's lock is waited for, so that a
// file written in place is never seen half written.
std::optional<std::string> readWholeFile(const std::string& path, std::string& failure, bool held = false);

// Reads from `fd` until `size` bytes are in `into` or the file ends, going
// on after an interrupted read; returns how many were read, or -1 with errno
// set.
long readFully(int fd, char* into, std::size_t size);

// The whole file at `path`, any kind and size (the page's font, a recording
// given to it); nothing, with errno set, when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Checks that a data file can be written at `path`: an existing file must be a
// regular file this program may write, a new one needs a folder it may write
// in. Returns the failure message or empty.
std::string checkWritable(const std::string& path);

// Replaces the data file at `path` with `bytes`. A symbolic link is followed
// and the file it names is replaced; the link stays. The new contents go to
// the fixed temporary file `<file>.tmp` beside it, are flushed to the disk and
// renamed over the file, so a reader only ever sees the old or the new file;
// the temporary file is locked while it is written, and one left by a killed
// save is reused by the next. Where that would lose something a plain write
// keeps (a folder this program may not write in, a sticky folder, a file whose
// owner or group it cannot give the new file) the file is written in place.
// A file this program may not write is left as it is ("Permission denied").
//
// With `hold` (the caller holds the file), the lock passes to the new file;
// otherwise the lock is taken for the length of the call. Returns the failure
// message, or empty on success.
struct ReplaceSeams {
    // Stands for write(2): tests make it fail midway.
    std::function<long(int fd, const char* data, unsigned long size)> writeSome;
    // Runs when the temporary file is written and flushed, before the rename:
    // tests end the process there.
    std::function<void()> beforeRename;
};
std::string replaceFile(const std::string& path, const std::string& bytes, FileHold* hold = nullptr,
                        const ReplaceSeams& seams = {});

// The name of the temporary file that replaceFile writes for `file` (the file
// a link names, not the link).
std::string temporaryNameFor(const std::string& file);

}  // namespace platform
