// The data files: their line format, the failure messages of the file
// services, and replacement through a temporary file and a rename.
#include "platform/datafile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

std::string formatNumberLine(const std::vector<std::int32_t>& values) {
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) line.push_back(',');
        line += std::to_string(values[i]);
    }
    line += "\r\n";
    return line;
}

static bool isEnd(const std::string& bytes, std::size_t at) {
    return at >= bytes.size() || bytes[at] == 26;
}

// A field runs to a comma or a line end. Leading blanks and line ends are
// skipped; an empty field reads as 0; text that is not a number reads as the
// number it begins with, or 0.
NumberRead readNumberAt(const std::string& bytes, std::size_t& at) {
    while (!isEnd(bytes, at) && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
        ++at;
    if (isEnd(bytes, at)) return {0, "Input past end of file"};

    std::size_t end = at;
    while (!isEnd(bytes, end) && bytes[end] != ',' && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    std::string field = bytes.substr(at, end - at);
    at = end;
    if (!isEnd(bytes, at) && bytes[at] == ',') ++at;

    std::size_t i = field.find_first_not_of(" \t");
    if (i == std::string::npos) return {0, ""};
    bool negative = false;
    if (field[i] == '-' || field[i] == '+') negative = field[i++] == '-';
    long long magnitude = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (field[i] - '0');
        if (magnitude > 2147483648LL) return {0, "Overflow"};
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL) return {0, "Overflow"};
    return {static_cast<std::int32_t>(value), ""};
}

std::string failureMessage(int error, bool reading) {
    switch (error) {
        case ENOENT: return reading ? "File not found" : "Path not found";
        case ENOTDIR: return "Path not found";
        case EACCES:
        case EPERM:
        case EROFS: return "Permission denied";
        case EISDIR:
        case ETXTBSY:
        case EBUSY: return "Path/File access error";
        case EMFILE:
        case ENFILE: return "Too many files";
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return "Disk full";
        case ENXIO:
        case ENODEV: return "Disk not ready";
        default: return "Device I/O error";
    }
}

std::optional<std::string> readWholeFile(const std::string& path, std::string& failure) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure = failureMessage(errno, true);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            failure = failureMessage(errno, true);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

static std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string checkWritable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "Path/File access error";
    const std::string folder = folderOf(path);
    if (::stat(folder.c_str(), &info) != 0) return failureMessage(errno, false);
    if (!S_ISDIR(info.st_mode)) return "Path not found";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return failureMessage(errno, false);
    return "";
}

std::string replaceFile(const std::string& path, const std::string& bytes, const WriteFunction& writeSome) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return failureMessage(errno, false);
    // Keep the permissions of the file being replaced; a new one gets 0666
    // less the umask, as a plain create would.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return failureMessage(error, false);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long wrote = writeSome ? writeSome(fd, bytes.data() + done, bytes.size() - done)
                                     : static_cast<long>(::write(fd, bytes.data() + done, bytes.size() - done));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (wrote == 0) return fail(ENOSPC);
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failureMessage(error, false);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failureMessage(error, false);
    }
    // Make the rename itself durable.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return "";
}

}  // namespace platform
