// The recording file's writer: numbers as LEB128 (signed ones zigzagged),
// times as differences from the previous one, all inside the zlib stream
// (reader.cpp reads them back).
#include "platform/record/format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/datafile.h"
#include "platform/record/compressor.h"
#include "platform/record/event_codec.h"

namespace record {

namespace {
constexpr std::size_t signatureLength = sizeof signature - 1;
}  // namespace

// Sums the 25 rows of 160 bytes and then the cursor. Any change to this layout changes the
// checksums, so recordings made before it would no longer match.
std::uint32_t screenChecksum(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor) {
    std::uint32_t crc = crcOf(0, nullptr, 0);
    for (int row = 1; row <= platform::screenRows; ++row) {
        std::uint8_t line[platform::screenColumns * 2];
        for (int column = 1; column <= platform::screenColumns; ++column) {
            const platform::Cell& c = screen.cell(row, column);
            line[2 * (column - 1)] = c.character;
            // Packs the look of a cell into one byte: blink in bit 7, background in bits 4 to 6,
            // foreground in bits 0 to 3. Blinking 14 on 1 gives 0x80 | 0x10 | 0x0E = 0x9E.
            line[2 * (column - 1) + 1] =
                static_cast<std::uint8_t>((c.blink ? 0x80 : 0) | (c.background & 7) << 4 | (c.foreground & 15));
        }
        crc = crcOf(crc, line, sizeof line);
    }
    // A hidden cursor adds two zero bytes rather than nothing, so the sum covers 4002 bytes either
    // way.
    const std::uint8_t cursor[2] = {static_cast<std::uint8_t>(mouseCursor ? mouseCursor->row : 0),
                                    static_cast<std::uint8_t>(mouseCursor ? mouseCursor->column : 0)};
    return crcOf(crc, cursor, sizeof cursor);
}

std::uint32_t ShownScreen::checksum(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor) {
    // The full sum is made only when the version reports a change; otherwise the checksum of the
    // previous call still holds.
    if (version_.update(screen, mouseCursor)) checksum_ = screenChecksum(screen, mouseCursor);
    return checksum_;
}

// Accepts 1 to 64 printable ASCII characters without spaces or slashes, so a name cannot lead into
// another folder. Bytes from 0x80 up fail whether char is signed (below the space) or unsigned
// (above the tilde).
bool plainFileName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
    for (const char c : name)
        if (c <= ' ' || c > '~' || c == '/' || c == '\\') return false;
    return true;
}

// ---- Writer

std::unique_ptr<Writer> Writer::create(const std::string& path, bool exclusive, const Header& header,
                                       std::string& problem) {
    // With O_EXCL the open fails when the name already exists; without it an existing file is
    // emptied.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        problem = "cannot create " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<Writer> made(new Writer);
    Writer& writer = *made;
    // From here the writer owns the descriptor, and every early return below closes it through the
    // destructor.
    writer.fd_ = fd;
    writer.compressor_ = makeCompressor();
    if (!writer.compressor_) {
        problem = "cannot start compressing";
        return nullptr;
    }
    writer.pending_.assign(signature, signatureLength);
    writer.pending_ += static_cast<char>(formatVersion);
    // The signature and version stay outside the compressed stream, so a
    // newer format is told before anything is inflated.
    std::string head = std::move(writer.pending_);
    // A moved-from string has no promised content, so it is emptied before the header is gathered
    // in it.
    writer.pending_.clear();
    writer.putText(header.program);
    writer.putText(header.version);
    writer.putNumber(static_cast<std::uint64_t>(header.started.year));
    writer.putNumber(static_cast<std::uint64_t>(header.started.month));
    writer.putNumber(static_cast<std::uint64_t>(header.started.day));
    writer.putNumber(static_cast<std::uint64_t>(header.started.sinceMidnight));
    writer.putNumber(header.files.size());
    for (const DataFileAtStart& file : header.files) {
        writer.putText(file.name);
        // The flag tells a missing file from an empty one: missing is a 0, empty is a 1 followed
        // by the length 0.
        writer.put(file.present ? 1 : 0);
        if (file.present) writer.putText(file.bytes);
    }
    if (::write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size())) {
        problem = "cannot write " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    writer.written_ = head.size();
    // Pushes the header out at once, so a failing write is found here and create returns null
    // instead of a writer that already has a problem.
    writer.flush();
    if (!writer.problem_.empty()) {
        problem = "cannot write " + path + ": " + writer.problem_;
        return nullptr;
    }
    return made;
}

// Entries still pending are not written here; a complete recording needs finish(), which leaves
// fd_ at -1 so that nothing is closed twice.
Writer::~Writer() {
    if (fd_ >= 0) ::close(fd_);
}

// Seven bits a byte, lowest first, with the top bit set on all but the last. 300 becomes 0xAC
// 0x02; a 64-bit value takes at most ten bytes.
void Writer::putNumber(std::uint64_t value) {
    while (value >= 0x80) {
        put(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    put(static_cast<std::uint8_t>(value));
}

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so small differences of either sign stay short: -64 to 63 fit
// in one byte. The shift is done unsigned because a large value would overflow as a signed one.
void Writer::putSigned(std::int64_t value) {
    putNumber((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

// The length goes first, so the text may hold any bytes, zeros included.
void Writer::putText(const std::string& text) {
    putNumber(text.size());
    pending_ += text;
}

// The kind byte goes first and tells the reader which fields follow. The order of the fields is
// the file format and has to match reader.cpp.
void Writer::add(const Entry& entry) {
    put(static_cast<std::uint8_t>(entry.kind));
    switch (entry.kind) {
        case Entry::Kind::now:
            // After 1000000 a time of 1016000 is stored as 16000. The reader must add up the
            // differences in the same order, so no entry may be skipped.
            putSigned(entry.time - lastTime_);
            lastTime_ = entry.time;
            break;
        case Entry::Kind::wallClock:
            putNumber(static_cast<std::uint64_t>(entry.clock.year));
            putNumber(static_cast<std::uint64_t>(entry.clock.month));
            putNumber(static_cast<std::uint64_t>(entry.clock.day));
            // Signed, since the time of day falls back at midnight.
            putSigned(entry.clock.sinceMidnight - lastClock_);
            lastClock_ = entry.clock.sinceMidnight;
            break;
        case Entry::Kind::input:
            putNumber(entry.events.size());
            for (const InputEvent& e : entry.events) encodeEvent(e, pending_);
            break;
        case Entry::Kind::mouse: put(entry.flag ? 1 : 0); break;
        case Entry::Kind::check: putNumber(entry.check); break;
        case Entry::Kind::end:
            putSigned(entry.value);
            putNumber(entry.check);
            break;
        case Entry::Kind::quit: putSigned(entry.value); break;
    }
    // Compresses in batches of 64 KiB or more; a smaller rest stays in memory until flush() or
    // finish().
    if (pending_.size() >= 64 * 1024) compress(Compressor::Mode::more);
}

void Writer::compress(Compressor::Mode mode) {
    if (!compressor_ || fd_ < 0) return;
    std::string out;
    compressor_->compress(pending_.data(), pending_.size(), mode, out);
    // Emptied even when writing has already failed, so a long run does not pile up entries.
    pending_.clear();
    std::size_t done = 0;
    // The first problem stops all further writing, so no later bytes land after a gap. A write may
    // take only part of the data; the loop goes on from `done`.
    while (problem_.empty() && done < out.size()) {
        const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full disk.
            problem_ = platform::failureMessage(n < 0 ? errno : ENOSPC, false);
            break;
        }
        done += static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
}

void Writer::flush() { compress(Compressor::Mode::flush); }

// A second call does nothing but return the same result, empty when all went well.
std::string Writer::finish() {
    if (fd_ < 0) return problem_;
    compress(Compressor::Mode::finish);
    // Closing can still report a write that failed late; an earlier problem is kept, as it is
    // nearer the cause.
    if (fd_ >= 0 && ::close(fd_) != 0 && problem_.empty()) problem_ = platform::failureMessage(errno, false);
    fd_ = -1;
    return problem_;
}

}  // namespace record
