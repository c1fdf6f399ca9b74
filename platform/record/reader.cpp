// The recording file's reader: the zlib stream inflated as the entries are
// read, a little at a time, so that what it holds never grows with the file;
// the header and every entry checked as they are read.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/datafile.h"
#include "platform/record/event_codec.h"
#include "platform/record/format.h"

namespace record {

namespace {
constexpr std::size_t signatureLength = sizeof signature - 1;
constexpr std::size_t chunkBytes = 16384;
// Inflated bytes already read are dropped once this many have gathered.
constexpr std::size_t keptBytes = 65536;
// A 15-minute game inflates to 1.2 MB, 1.9 MB with the mouse moved at every
// poll; this is several such games with their menus.
constexpr std::uint64_t inflatedLimit = 16u << 20;
constexpr std::size_t maxEventsPerEntry = 4096;
constexpr std::size_t maxFiles = 16;
constexpr std::size_t maxFileBytes = 64u << 10;
// The monotonic clock never goes back, and between two readings a program
// that sleeps at most an hour at a time never waits for days; its first
// reading is anywhere in the machine's uptime.
constexpr Micros maxFirstTime = Micros{1} << 60;
constexpr Micros maxTimeStep = 2 * platform::microsPerDay;
// The work a replay may do: an entry or an event is one unit, and a run makes
// no more than this many in a start and in each second of its time (the
// busiest runs measured make 950 a second, moving the mouse all the time).
constexpr std::uint64_t workAtStart = 100'000;
constexpr std::uint64_t workPerSecond = 2'000;
// What a replay costs grows with its units and the time it runs through, so
// both are bounded by the longest honest runs, with room to spare: a 15-minute
// game at the fastest speed makes 0.51 million units, so this is seven such
// games' worth; the longest run measured, four games in a row, lasts 64
// minutes (docs/recording-format.md has the measurements).
constexpr std::uint64_t workInAll = 4'000'000;
constexpr Micros longestRecording = 3 * 3600 * Micros{1'000'000};
}  // namespace

// The stream's inflater and where its bytes come from: the file, or bytes given.
struct Reader::Stream {
    std::unique_ptr<Inflater> inflater;
    int file = -1;      // the recording's file, when read from one
    std::string given;  // the whole recording, when given as bytes
    std::size_t givenAt = 0;
    char in[chunkBytes];
    const char* next = in;
    std::size_t left = 0;  // bytes at `next` not inflated yet

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() {
        if (file >= 0) ::close(file);
    }

    // Copies up to `size` bytes of the recording to `into`; 0 at its end.
    std::size_t read(char* into, std::size_t size) {
        if (file < 0) {
            const std::size_t n = std::min(size, given.size() - givenAt);
            std::memcpy(into, given.data() + givenAt, n);
            givenAt += n;
            return n;
        }
        // A read error ends the recording there, as its end would.
        const long got = platform::readFully(file, into, size);
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
    // Gives the inflater more of the recording once it has used what it had;
    // false at the recording's end.
    bool feed() {
        if (left > 0) return true;
        left = read(in, sizeof in);
        next = in;
        return left > 0;
    }
};

Reader::Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

std::optional<Reader> Reader::load(const std::string& path, Outcome& refusal, std::unique_ptr<Inflater> inflater) {
    Reader reader;
    reader.stream_ = std::make_unique<Stream>();
    reader.stream_->inflater = std::move(inflater);
    reader.stream_->file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader.stream_->file < 0) {
        refusal = {Verdict::cannotReplay, std::nullopt, "cannot read " + path + ": " + std::strerror(errno)};
        return std::nullopt;
    }
    if (!reader.start(refusal)) return std::nullopt;
    return reader;
}

std::optional<Reader> Reader::parse(std::string bytes, Outcome& refusal, std::unique_ptr<Inflater> inflater) {
    Reader reader;
    reader.stream_ = std::make_unique<Stream>();
    reader.stream_->inflater = std::move(inflater);
    reader.stream_->given = std::move(bytes);
    if (!reader.start(refusal)) return std::nullopt;
    return reader;
}

bool Reader::start(Outcome& refusal) {
    // The signature and version stand outside the stream, so a newer format
    // is told before anything is inflated.
    char head[signatureLength + 1];
    const std::size_t got = stream_->read(head, sizeof head);
    if (got < sizeof head || std::memcmp(head, signature, signatureLength) != 0 || head[signatureLength] == 0) {
        refusal = {Verdict::notRecording, std::nullopt, ""};
        return false;
    }
    version_ = static_cast<unsigned char>(head[signatureLength]);
    if (version_ > formatVersion) {
        refusal = {Verdict::newerFormat, std::nullopt, std::to_string(version_)};
        return false;
    }
    if (!stream_->inflater) {
        refusal = {Verdict::cannotReplay, std::nullopt, "cannot start inflating"};
        return false;
    }

    Header& h = header_;
    std::uint64_t year = 0, month = 0, day = 0, since = 0, count = 0;
    const bool read = text(h.program, 64) && text(h.version, 64) && number(year) && number(month) && number(day) &&
                      number(since) && number(count);
    const char* problem = nullptr;
    if (!read) {
        problem = broken_ ? "its data cannot be read" : "it is cut short in its header";
    } else if (count > maxFiles || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 ||
               since >= static_cast<std::uint64_t>(platform::microsPerDay)) {
        problem = "its header is not valid";
    }
    h.started = {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), static_cast<Micros>(since)};
    for (std::uint64_t i = 0; problem == nullptr && i < count; ++i) {
        DataFileAtStart file;
        std::uint64_t present = 0;
        if (!text(file.name, 64) || !number(present) || (present == 1 && !text(file.bytes, maxFileBytes))) {
            problem = broken_ ? "its data cannot be read" : "it is cut short in its header";
        } else if (!plainFileName(file.name) || present > 1) {
            problem = "its header is not valid";
        }
        file.present = present == 1;
        h.files.push_back(std::move(file));
    }
    if (problem != nullptr) {
        refusal = {Verdict::damaged, std::nullopt, problem};
        return false;
    }
    return true;
}

bool Reader::more(std::size_t need) {
    while (data_.size() - at_ < need) {
        if (complete_ || broken_ || starved_) return false;
        if (at_ >= keptBytes) {
            data_.erase(0, at_);
            at_ = 0;
        }
        if (!stream_->feed()) {
            starved_ = true;  // the file ends inside the stream: it was cut
            return false;
        }
        char out[chunkBytes];
        char* end = out;
        std::size_t room = sizeof out;
        const std::size_t before = stream_->left;
        const Inflater::Result result = stream_->inflater->inflate(stream_->next, stream_->left, end, room);
        const std::size_t made = sizeof out - room;
        data_.append(out, made);
        inflated_ += made;
        if (result == Inflater::Result::end) {
            // The stream ends the file: anything after it (another recording
            // glued on, padding) is no part of a run, and is damage.
            if (stream_->feed()) {
                broken_ = true;
                brokenBecause_ = "it goes on after the end of its data";
            } else {
                complete_ = true;
            }
        } else if (inflated_ > inflatedLimit) {
            broken_ = true;
            brokenBecause_ = "it holds more than a run makes";
        } else if (result == Inflater::Result::wrongCheck) {
            broken_ = true;
            brokenBecause_ = "its checksum is wrong";
        } else if (result == Inflater::Result::broken || (made == 0 && stream_->left == before)) {
            broken_ = true;
            brokenBecause_ = "its data cannot be read";
        }
    }
    return true;
}

bool Reader::number(std::uint64_t& value) {
    value = 0;
    more(10);
    for (int shift = 0; shift < 64; shift += 7) {
        if (at_ >= data_.size()) return false;
        const auto byte = static_cast<unsigned char>(data_[at_++]);
        if (shift == 63 && byte > 1) return false;
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

bool Reader::signedNumber(std::int64_t& value) {
    std::uint64_t raw = 0;
    if (!number(raw)) return false;
    value = static_cast<std::int64_t>(raw >> 1) ^ -static_cast<std::int64_t>(raw & 1);
    return true;
}

bool Reader::text(std::string& out, std::size_t limit) {
    std::uint64_t size = 0;
    if (!number(size) || size > limit || !more(static_cast<std::size_t>(size))) return false;
    out.assign(data_, at_, static_cast<std::size_t>(size));
    at_ += static_cast<std::size_t>(size);
    return true;
}

std::optional<Entry> Reader::damaged(const std::string& why) {
    ending_ = Outcome{Verdict::damaged, elapsed(), why};
    at_ = data_.size();
    return std::nullopt;
}

std::optional<Entry> Reader::stopped() {
    if (!ending_) {
        if (broken_)
            ending_ = Outcome{Verdict::damaged, elapsed(), brokenBecause_};
        else if (complete_)
            ending_ = Outcome{Verdict::cutShort, elapsed(), "has no end mark"};
        else
            ending_ = Outcome{Verdict::cutShort, elapsed(), "is cut short"};
    }
    at_ = data_.size();
    return std::nullopt;
}

std::optional<Entry> Reader::next() {
    if (ended_ || ending_) return std::nullopt;
    if (!more(1)) return stopped();
    Entry e;
    const auto tag = static_cast<unsigned char>(data_[at_++]);
    bool ok = true;
    bool impossible = false;
    std::uint64_t n = 0, y = 0, m = 0, d = 0;
    std::int64_t s = 0;
    switch (tag) {
        case static_cast<unsigned char>(Entry::Kind::now):
            ok = signedNumber(s);
            if (!ok) break;
            impossible = s < 0 || s > (firstTime_ ? maxTimeStep : maxFirstTime);
            if (impossible) break;
            lastTime_ += s;
            e.time = lastTime_;
            if (!firstTime_) firstTime_ = lastTime_;
            if (elapsed() > longestRecording) return damaged("it lasts longer than the 3 hours a recording may");
            break;
        case static_cast<unsigned char>(Entry::Kind::wallClock):
            ok = number(y) && number(m) && number(d) && signedNumber(s);
            if (!ok) break;
            // The time of day stays within a day, so no step is a day or more.
            impossible = s <= -platform::microsPerDay || s >= platform::microsPerDay;
            if (impossible) break;
            lastClock_ += s;
            ok = y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31 && lastClock_ >= 0 &&
                 lastClock_ < platform::microsPerDay;
            e.clock = {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), lastClock_};
            break;
        case static_cast<unsigned char>(Entry::Kind::input):
            ok = number(n) && n <= maxEventsPerEntry;
            if (ok) more(static_cast<std::size_t>(n) * 4);
            for (std::uint64_t i = 0; ok && i < n; ++i) ok = decodeEvent(data_, at_, version_, e.events.emplace_back());
            work_ += n;
            break;
        case static_cast<unsigned char>(Entry::Kind::mouse):
            ok = more(1) && static_cast<unsigned char>(data_[at_]) <= 1;
            if (ok) e.flag = data_[at_++] == 1;
            break;
        case static_cast<unsigned char>(Entry::Kind::check):
            ok = number(n) && n <= 0xffffffffu;
            e.check = static_cast<std::uint32_t>(n);
            break;
        case static_cast<unsigned char>(Entry::Kind::end):
            ok = signedNumber(s) && number(n) && n <= 0xffffffffu && s >= -255 && s <= 255;
            e.value = s;
            e.check = static_cast<std::uint32_t>(n);
            if (!ok) break;
            // The end mark counts only with nothing after it but the stream's
            // own end, its checksum right: a run proved is a run read whole.
            if (more(1)) return damaged("");
            if (!complete_) return stopped();
            ended_ = true;
            break;
        case static_cast<unsigned char>(Entry::Kind::quit):
            ok = signedNumber(s) && s >= -255 && s <= 255;
            e.value = s;
            break;
        default: return damaged("");
    }
    if (impossible) return damaged("a time that cannot occur");
    // An entry that runs past the end of what could be inflated is a cut (or
    // the stream's damage); one that reads but makes no sense is damage.
    if (!ok) return at_ >= data_.size() && !complete_ ? stopped() : damaged("");
    if (++work_ > workAtStart + workPerSecond * static_cast<std::uint64_t>(elapsed() / 1'000'000))
        return damaged("it holds more than a run makes in its time");
    if (work_ > workInAll) return damaged("it holds more than the 4 million entries and events a recording may");
    e.kind = static_cast<Entry::Kind>(tag);
    if (watcher_) watcher_(e);
    return e;
}

std::optional<Outcome> damageIn(Reader reader) {
    while (reader.next()) {
    }
    if (reader.ending() && reader.ending()->verdict == Verdict::damaged) return reader.ending();
    return std::nullopt;
}

}  // namespace record
