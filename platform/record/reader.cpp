// The recording file's reader: the whole file inflated by zlib, then its
// header and entries read one by one, each checked as it is read.
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/record/event_codec.h"
#include "platform/record/format.h"

namespace record {

namespace {
constexpr std::size_t signatureLength = sizeof signature - 1;
// Far beyond any real recording (a 15-minute game inflates to about 2 MB);
// a file claiming more is damaged or made to exhaust the memory.
constexpr std::size_t inflatedLimit = 256u << 20;
constexpr std::size_t fileLimit = 64u << 20;
constexpr std::size_t maxEventsPerEntry = 4096;
constexpr std::size_t maxFiles = 16;
constexpr std::size_t maxFileBytes = 1u << 20;
}  // namespace

std::optional<Reader> Reader::load(const std::string& path, Outcome& refusal) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        refusal = {Verdict::cannotReplay, std::nullopt, "cannot read " + path + ": " + std::strerror(errno)};
        return std::nullopt;
    }
    // Read no more than a recording can hold, whatever file was named.
    std::string bytes;
    char chunk[65536];
    while (file && bytes.size() <= fileLimit) {
        file.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    }
    if (file.bad()) {
        refusal = {Verdict::cannotReplay, std::nullopt, "cannot read " + path};
        return std::nullopt;
    }
    if (bytes.size() > fileLimit) {
        refusal = {Verdict::notRecording, std::nullopt, "it is far too big"};
        return std::nullopt;
    }
    return parse(bytes, refusal);
}

std::optional<Reader> Reader::parse(const std::string& bytes, Outcome& refusal) {
    if (bytes.size() <= signatureLength || bytes.compare(0, signatureLength, signature) != 0) {
        refusal = {Verdict::notRecording, std::nullopt, ""};
        return std::nullopt;
    }
    const auto version = static_cast<unsigned char>(bytes[signatureLength]);
    if (version > formatVersion) {
        refusal = {Verdict::newerFormat, std::nullopt, std::to_string(version)};
        return std::nullopt;
    }
    if (version == 0) {
        refusal = {Verdict::notRecording, std::nullopt, ""};
        return std::nullopt;
    }
    Reader reader;
    reader.version_ = version;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        refusal = {Verdict::cannotReplay, std::nullopt, "cannot start inflating"};
        return std::nullopt;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + signatureLength + 1));
    z.avail_in = static_cast<uInt>(bytes.size() - signatureLength - 1);
    char out[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        result = inflate(&z, Z_NO_FLUSH);
        reader.data_.append(out, sizeof out - z.avail_out);
        if (reader.data_.size() > inflatedLimit) break;
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // the file ends inside the stream
        if (result == Z_BUF_ERROR) result = Z_OK;
    }
    reader.complete_ = result == Z_STREAM_END;
    reader.broken_ = result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK;
    inflateEnd(&z);

    Header& h = reader.header_;
    std::uint64_t year = 0, month = 0, day = 0, since = 0, count = 0;
    const bool read = reader.text(h.program, 64) && reader.text(h.version, 64) && reader.number(year) &&
                      reader.number(month) && reader.number(day) && reader.number(since) && reader.number(count);
    if (!read || count > maxFiles || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 ||
        since >= static_cast<std::uint64_t>(platform::microsPerDay)) {
        refusal = {Verdict::damaged, std::nullopt,
                   read             ? "its header is not valid"
                   : reader.broken_ ? "its data cannot be read"
                                    : "it is cut short in its header"};
        return std::nullopt;
    }
    h.started = {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), static_cast<Micros>(since)};
    for (std::uint64_t i = 0; i < count; ++i) {
        DataFileAtStart file;
        if (!reader.text(file.name, 64) || reader.at_ >= reader.data_.size()) {
            refusal = {Verdict::damaged, std::nullopt, "it is cut short in its header"};
            return std::nullopt;
        }
        const auto present = static_cast<unsigned char>(reader.data_[reader.at_++]);
        file.present = present == 1;
        if (!plainFileName(file.name) || present > 1 || (file.present && !reader.text(file.bytes, maxFileBytes))) {
            refusal = {Verdict::damaged, std::nullopt, "its header is not valid"};
            return std::nullopt;
        }
        h.files.push_back(std::move(file));
    }
    return reader;
}

bool Reader::number(std::uint64_t& value) {
    value = 0;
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
    if (!number(size) || size > limit || size > data_.size() - at_) return false;
    out.assign(data_, at_, static_cast<std::size_t>(size));
    at_ += static_cast<std::size_t>(size);
    return true;
}

std::optional<Entry> Reader::damaged(const std::string& what) {
    damage_ = what;
    at_ = data_.size();
    return std::nullopt;
}

std::optional<Entry> Reader::next() {
    if (ended_) return std::nullopt;
    if (at_ >= data_.size()) {
        if (damage_.empty()) damage_ = complete_ ? "has no end mark" : broken_ ? "is damaged" : "is cut short";
        return std::nullopt;
    }
    const std::size_t start = at_;
    Entry e;
    const auto tag = static_cast<unsigned char>(data_[at_++]);
    bool ok = true;
    std::uint64_t n = 0, y = 0, m = 0, d = 0;
    std::int64_t s = 0;
    switch (tag) {
        case static_cast<unsigned char>(Entry::Kind::now):
            ok = signedNumber(s);
            if (ok) {
                lastTime_ += s;
                e.time = lastTime_;
                if (!firstTime_) firstTime_ = lastTime_;
            }
            break;
        case static_cast<unsigned char>(Entry::Kind::wallClock):
            ok = number(y) && number(m) && number(d) && signedNumber(s);
            if (ok) {
                lastClock_ += s;
                ok = y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31 && lastClock_ >= 0 &&
                     lastClock_ < platform::microsPerDay;
                e.clock = {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), lastClock_};
            }
            break;
        case static_cast<unsigned char>(Entry::Kind::input):
            ok = number(n) && n <= maxEventsPerEntry;
            for (std::uint64_t i = 0; ok && i < n; ++i) ok = decodeEvent(data_, at_, version_, e.events.emplace_back());
            break;
        case static_cast<unsigned char>(Entry::Kind::mouse):
            ok = at_ < data_.size() && static_cast<unsigned char>(data_[at_]) <= 1;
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
            // The end mark counts only with the stream's own end after it, and
            // its checksum right: a run proved is a run read whole.
            if (ok && !complete_) return damaged(broken_ ? "is damaged" : "is cut short");
            ended_ = ok;
            break;
        case static_cast<unsigned char>(Entry::Kind::quit):
            ok = signedNumber(s) && s >= -255 && s <= 255;
            e.value = s;
            break;
        default: return damaged("is damaged");
    }
    if (!ok) {
        // An entry that runs past the end of what was inflated is a cut; one
        // that reads but makes no sense is damage.
        if (at_ >= data_.size() && !complete_ && !broken_) {
            at_ = start;
            return damaged("is cut short");
        }
        return damaged("is damaged");
    }
    e.kind = static_cast<Entry::Kind>(tag);
    return e;
}

}  // namespace record
