// The recording file: what a run of a program saw through its front-end, in
// order, so that the run can be played again exactly. docs/recording-format.md
// describes the bytes; this is their writer and reader.
//
// The file starts with a fixed signature and the format version, then one
// zlib stream holding the header (the program, its version, the data files'
// bytes at the start) and the entries. The writer flushes the stream at every
// screen check, so a file cut short by a crash or a full disk still reads up
// to its last check.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/presented.h"
#include "platform/record/compressor.h"
#include "platform/record/inflater.h"
#include "platform/record/verdict.h"

namespace record {

using platform::InputEvent;
using platform::Micros;
using platform::WallClock;

inline constexpr char signature[] = "VARMIX recording\n";
// 2: a special key keeps the modifier held with it. Version 1 is still read.
inline constexpr unsigned formatVersion = 2;
// A screen check is written this often, in the recorded program's time.
inline constexpr Micros checkInterval = 1'000'000;

struct DataFileAtStart {
    std::string name;
    bool present = false;
    std::string bytes;
    bool operator==(const DataFileAtStart&) const = default;
};

struct Header {
    std::string program;  // "varmix" or "varguide"
    std::string version;  // the program's version
    WallClock started;    // when the recording began, for its name and listings
    std::vector<DataFileAtStart> files;
};

// One answer of the front-end, or a mark of the recorder.
struct Entry {
    enum class Kind : std::uint8_t {
        now = 1,        // monotonicNow returned `time`
        wallClock = 2,  // wallClock returned `clock`
        input = 3,      // collectInput appended `events` (maybe none)
        mouse = 4,      // mouseAvailable returned `flag`
        check = 5,      // the screen shown then had the checksum `value`
        end = 6,        // the program ended with status `value`; `check` is the last screen
        quit = 7,       // the front-end ended the program (a closed window, a signal) with status `value`
    };
    Kind kind = Kind::now;
    Micros time = 0;
    WallClock clock;
    std::vector<InputEvent> events;
    bool flag = false;
    std::int64_t value = 0;
    std::uint32_t check = 0;
};

// The checksum of what the player sees: every cell, and the mouse cursor.
std::uint32_t screenChecksum(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor);

// The checksum of the screen shown, worked out again only when the screen or
// the mouse cursor changed since the last call: every poll presents the screen.
class ShownScreen {
public:
    std::uint32_t checksum(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor);
    // The last one worked out (0 before any).
    std::uint32_t last() const { return checksum_; }

private:
    platform::ScreenVersion version_;
    std::uint32_t checksum_ = 0;
};

// A data file name that is safe to create in a folder: no folders, no dots
// alone, printable ASCII only.
bool plainFileName(const std::string& name);

class Writer {
public:
    // Creates the file; with `exclusive` an existing file is an error. On a
    // failure returns nothing and says why in `problem`.
    static std::unique_ptr<Writer> create(const std::string& path, bool exclusive, const Header& header,
                                          std::string& problem);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    void add(const Entry& entry);
    // Hands what has been gathered to the file, readable up to here.
    void flush();
    // Writes the end of the stream and closes the file; returns the problem
    // met while writing (a full disk), or empty.
    std::string finish();
    std::uint64_t bytesWritten() const { return written_; }

private:
    Writer() = default;
    void put(std::uint8_t byte) { pending_.push_back(static_cast<char>(byte)); }
    void putNumber(std::uint64_t value);
    void putSigned(std::int64_t value);
    void putText(const std::string& text);
    void compress(Compressor::Mode mode);

    int fd_ = -1;
    std::unique_ptr<Compressor> compressor_;
    std::string pending_;
    std::string problem_;
    std::uint64_t written_ = 0;
    Micros lastTime_ = 0;
    Micros lastClock_ = 0;
};

class Reader {
public:
    // Opens a recording, reads its signature, version and header, and stands
    // before its first entry. Returns nothing, with the verdict on it in
    // `refusal`, when it is not a recording, of a newer format, or damaged or
    // cut before the end of the header. The stream is inflated only as the
    // entries are read, a little at a time.
    // The stream is read with `inflater`, the build's own unless given.
    static std::optional<Reader> parse(std::string bytes, Outcome& refusal,
                                       std::unique_ptr<Inflater> inflater = makeInflater());
    static std::optional<Reader> load(const std::string& path, Outcome& refusal,
                                      std::unique_ptr<Inflater> inflater = makeInflater());
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();

    const Header& header() const { return header_; }
    // The next entry, or nothing at the end mark or where the recording
    // cannot be read on.
    std::optional<Entry> next();
    // After next() gave nothing before the end mark: why, at the recorded
    // time reached (cut short, no end mark, damaged and how); nothing after
    // the end mark.
    const std::optional<Outcome>& ending() const { return ending_; }
    // The recorded program's time of the last entry read, since the first.
    Micros elapsed() const { return lastTime_ - firstTime_.value_or(lastTime_); }
    // Shows `watcher` each entry next() gives, as it gives it: what is read
    // once is summed up on the way.
    void watch(std::function<void(const Entry&)> watcher) { watcher_ = std::move(watcher); }

private:
    struct Stream;
    Reader();
    bool start(Outcome& refusal);
    // Inflates until `need` bytes wait at at_; false when the stream ends,
    // breaks or the file runs out first.
    bool more(std::size_t need);
    bool number(std::uint64_t& value);
    bool signedNumber(std::int64_t& value);
    bool text(std::string& out, std::size_t limit);
    std::optional<Entry> damaged(const std::string& why);
    std::optional<Entry> stopped();

    std::unique_ptr<Stream> stream_;
    Header header_;
    unsigned version_ = formatVersion;
    std::string data_;  // inflated bytes, from a little before at_
    std::size_t at_ = 0;
    std::uint64_t inflated_ = 0;
    bool complete_ = false;  // the stream ended properly, its checksum right
    bool broken_ = false;    // the stream cannot be inflated on
    bool starved_ = false;   // the file ended inside the stream
    std::string brokenBecause_;
    bool ended_ = false;  // the end mark was read
    std::optional<Outcome> ending_;
    std::optional<Micros> firstTime_;
    Micros lastTime_ = 0;
    Micros lastClock_ = 0;
    std::uint64_t work_ = 0;  // entries and events read
    std::function<void(const Entry&)> watcher_;
};

// Reads `reader` through to its end without replaying anything: the damage a
// replay of it would stop at (a limit on what a run makes passed, a time that
// cannot occur, bytes after its end), found before the replay spends its work;
// nothing for a recording that reads to its end mark or is only cut short.
std::optional<Outcome> damageIn(Reader reader);

}  // namespace record
