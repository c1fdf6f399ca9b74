// The data files: their line format, the failure messages of the file
// services, locking, bounded reading, and replacement through a temporary
// file and a rename.
#include "platform/datafile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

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

static bool isEnd(const std::string& bytes, std::size_t at) { return at >= bytes.size() || bytes[at] == 26; }

// A field runs to a comma or a line end. Leading blanks and line ends are
// skipped; an empty field reads as 0; text that is not a number reads as the
// number it begins with, or 0.
NumberRead readNumberAt(const std::string& bytes, std::size_t& at) {
    while (!isEnd(bytes, at) && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n')) ++at;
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

namespace {

// A write beyond the file-size limit (ulimit -f) fails with EFBIG, reported
// as "Disk full", instead of ending the program with SIGXFSZ: in every
// front-end, and from before the sound library starts, which writes files of
// its own.
[[maybe_unused]] const bool fileSizeSignalIgnored = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}();

// A file descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file that a chain of symbolic links ends at, whether or not it exists;
// `path` itself when it is no link. A loop is left for open to refuse.
std::string resolveLinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return path;
        const std::string next(target, static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : folderOf(path) + "/" + next;
    }
    return path;
}

// Opens without waiting: a FIFO opened for reading would wait for a writer.
int openNow(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Waits for an flock. A file system without flock is used unlocked.
void lock(int fd, int operation) {
    while (::flock(fd, operation) != 0 && errno == EINTR) {
    }
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `fd` is still the file at `path` (a replacement renames a new file
// over it while a lock is waited for).
bool stillAt(int fd, const std::string& path) {
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && sameFile(opened, named);
}

bool isRegular(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Opens a regular file without waiting. Anything else is refused before it
// is opened (opening a device may do something) and again after, in case it
// was put there in between; then the result is -1 and `notRegular` is set.
int openRegular(const std::string& path, int flags, bool& notRegular) {
    notRegular = false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        notRegular = true;
        return -1;
    }
    Descriptor fd(openNow(path, flags));
    if (fd.get() >= 0 && !isRegular(fd.get())) {
        notRegular = true;
        return -1;
    }
    return fd.release();
}

// Reads the rest of `fd` onto the end of `bytes`, up to `limit` bytes in all;
// returns 0, or -1 with errno set.
int appendFrom(int fd, std::string& bytes, std::size_t limit) {
    char buffer[16384];
    while (bytes.size() < limit) {
        const std::size_t want = std::min(sizeof buffer, limit - bytes.size());
        const long got = readFully(fd, buffer, want);
        if (got < 0) return -1;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (static_cast<std::size_t>(got) < want) break;
    }
    return 0;
}

}  // namespace

FileHold& FileHold::operator=(FileHold&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileHold::~FileHold() {
    if (fd_ >= 0) ::close(fd_);
}

FileHold holdFile(const std::string& path) {
    const std::string file = resolveLinks(path);
    for (;;) {
        bool notRegular;
        Descriptor fd(openRegular(file, O_RDONLY, notRegular));
        if (fd.get() < 0) return {};
        lock(fd.get(), LOCK_EX);
        if (stillAt(fd.get(), file)) return FileHold(fd.release());
        // Replaced while we waited: the lock that counts is the new file's.
    }
}

std::optional<std::string> readWholeFile(const std::string& path, std::string& failure, bool held) {
    bool notRegular;
    Descriptor fd(openRegular(path, O_RDONLY, notRegular));
    if (fd.get() < 0) {
        failure = notRegular ? "Path/File access error" : failureMessage(errno, true);
        return std::nullopt;
    }
    if (!held) lock(fd.get(), LOCK_SH);
    std::string bytes;
    if (appendFrom(fd.get(), bytes, dataFileLimit) != 0) {
        failure = failureMessage(errno, true);
        return std::nullopt;
    }
    return bytes;
}

long readFully(int fd, char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

std::optional<std::string> readFile(const std::string& path) {
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    Descriptor file(fd);
    std::string bytes;
    if (appendFrom(file.get(), bytes, SIZE_MAX) != 0) return std::nullopt;
    return bytes;
}

std::string temporaryNameFor(const std::string& file) { return file + ".tmp"; }

std::string checkWritable(const std::string& path) {
    const std::string file = resolveLinks(path);
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) {
        bool notRegular;
        Descriptor fd(openRegular(file, O_WRONLY, notRegular));
        if (notRegular) return "Path/File access error";
        return fd.get() < 0 ? failureMessage(errno, false) : "";
    }
    if (errno != ENOENT) return failureMessage(errno, false);
    const std::string folder = folderOf(file);
    if (::stat(folder.c_str(), &info) != 0) return failureMessage(errno, false);
    if (!S_ISDIR(info.st_mode)) return "Path not found";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return failureMessage(errno, false);
    return "";
}

namespace {

// Writes all of `bytes` at the start of `fd`; returns 0 or the error number.
int writeAll(int fd, const std::string& bytes, const ReplaceSeams& seams) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long wrote = seams.writeSome ? seams.writeSome(fd, bytes.data() + done, bytes.size() - done)
                                           : static_cast<long>(::write(fd, bytes.data() + done, bytes.size() - done));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (wrote == 0) return ENOSPC;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

// The file rewritten where it is: the new bytes over the old, the rest cut
// off, then flushed. Only for a file that cannot be replaced.
std::string writeInPlace(int fd, const std::string& bytes, const ReplaceSeams& seams) {
    // Beyond the file-size limit the write would fail midway: fail first.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() > limit.rlim_cur)
        return failureMessage(EFBIG, false);
    if (::lseek(fd, 0, SEEK_SET) != 0) return failureMessage(errno, false);
    if (const int error = writeAll(fd, bytes, seams); error != 0) return failureMessage(error, false);
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0) return failureMessage(errno, false);
    return "";
}

// Opens and locks the temporary file, emptied: a leftover of a killed save is
// taken over, anything there but a plain file (a link, say) is removed first.
// Returns -1 with errno set when the folder does not allow it.
int openTemporary(const std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        Descriptor fd(openNow(name, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600));
        if (fd.get() < 0) {
            if (errno != ELOOP && errno != ENXIO && errno != EISDIR) return -1;
            if (::unlink(name.c_str()) != 0 && ::rmdir(name.c_str()) != 0) return -1;
            continue;
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) return -1;
        if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
            ::unlink(name.c_str());
            continue;
        }
        lock(fd.get(), LOCK_EX);
        // Another save renamed it into place while we waited: start again.
        if (!stillAt(fd.get(), name)) continue;
        if (::ftruncate(fd.get(), 0) != 0) return -1;
        return fd.release();
    }
    errno = EBUSY;
    return -1;
}

bool folderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

std::string replaceFile(const std::string& path, const std::string& bytes, FileHold* hold, const ReplaceSeams& seams) {
    const std::string file = resolveLinks(path);
    FileHold ownHold;
    FileHold& held = hold ? *hold : ownHold;
    if (!held.holds()) held = holdFile(file);

    struct stat old {};
    const bool exists = ::stat(file.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return failureMessage(errno, false);
    // A file this program may not write stays as it is, as with a plain write.
    Descriptor inPlace;
    if (exists) {
        bool notRegular;
        inPlace = Descriptor(openRegular(file, O_WRONLY, notRegular));
        if (notRegular) return "Path/File access error";
        if (inPlace.get() < 0) return failureMessage(errno, false);
    }

    const std::string temporary = temporaryNameFor(file);
    Descriptor fd(openTemporary(temporary));
    if (fd.get() < 0) {
        const int error = errno;
        if (exists && folderRefuses(error)) return writeInPlace(inPlace.get(), bytes, seams);
        return failureMessage(error, false);
    }
    auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        return failureMessage(error, false);
    };
    // The new file keeps the old one's permissions, owner and group; a new
    // one gets 0666 less the umask, as a plain create would.
    if (exists) {
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            ::unlink(temporary.c_str());
            return writeInPlace(inPlace.get(), bytes, seams);
        }
        ::fchmod(fd.get(), old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd.get(), 0666 & ~mask);
    }
    if (const int error = writeAll(fd.get(), bytes, seams); error != 0) return fail(error);
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (seams.beforeRename) seams.beforeRename();
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        if (exists && folderRefuses(error)) return writeInPlace(inPlace.get(), bytes, seams);
        return failureMessage(error, false);
    }
    // The temporary file is the data file now, and its lock the one held.
    held = FileHold(fd.release());
    // Make the rename itself durable.
    Descriptor folder(openNow(folderOf(file), O_RDONLY | O_DIRECTORY));
    if (folder.get() >= 0) ::fsync(folder.get());
    return "";
}

}  // namespace platform
