// Fuzz target for the recording reader. The first byte chooses what the rest
// is: the bytes of a file (any bytes at all), or the inside of the zlib stream,
// which is compressed here behind the signature so that the fuzzer reaches
// the header and entry parser. Every input must be refused with a message or
// read entry by entry to an end mark or a stated damage, every entry valid;
// and the web page's own inflater must read it to the same entries and the
// same verdict as zlib.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/record/builtin_inflate.h"
#include "platform/record/format.h"

namespace {
std::string asFile(const std::string& inside) {
    std::string file(record::signature);
    file += static_cast<char>(record::formatVersion);
    uLongf size = compressBound(static_cast<uLong>(inside.size()));
    std::string packed(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(inside.data()),
                 static_cast<uLong>(inside.size())) != Z_OK)
        std::abort();
    return file + packed.substr(0, size);
}

// Every entry a reader with `inflater` reads, then how it ended, or why it
// refused the file.
std::string readThrough(const std::string& bytes, std::unique_ptr<record::Inflater> inflater) {
    record::Outcome refusal;
    auto reader = record::Reader::parse(bytes, refusal, std::move(inflater));
    if (!reader) return refusal.text();
    std::string seen;
    while (auto e = reader->next())
        seen += std::to_string(static_cast<int>(e->kind)) + " " + std::to_string(e->time) + " " +
                std::to_string(e->events.size()) + " " + std::to_string(e->check) + " " + std::to_string(e->value) +
                "\n";
    return seen + (reader->ending() ? reader->ending()->text() : "whole");
}

void check(const platform::InputEvent& e) {
    using K = platform::InputEvent::Kind;
    if (e.kind == K::mouseMove || e.kind == K::mousePress || e.kind == K::mouseRelease) {
        if (e.column < 1 || e.column > 80 || e.row < 1 || e.row > 25 || e.button < 0 || e.button > 1) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string bytes = data[0] % 2 == 0 ? asFile(rest) : rest;
    if (readThrough(bytes, record::makeInflater()) != readThrough(bytes, std::make_unique<record::BuiltinInflate>()))
        std::abort();
    record::Outcome problem;
    auto reader = record::Reader::parse(bytes, problem);
    if (!reader) {
        const std::string line = problem.text();
        if (line.empty() || line.find('\n') != std::string::npos || problem.exitStatus() != 1) std::abort();
        return 0;
    }
    for (const auto& file : reader->header().files)
        if (!record::plainFileName(file.name)) std::abort();
    bool ended = false;
    std::size_t count = 0;
    while (auto e = reader->next()) {
        if (ended) std::abort();  // nothing is read after the end mark
        for (const auto& event : e->events) check(event);
        if (e->kind == record::Entry::Kind::wallClock &&
            (e->clock.sinceMidnight < 0 || e->clock.sinceMidnight >= platform::microsPerDay))
            std::abort();
        ended = e->kind == record::Entry::Kind::end;
        if (++count > bytes.size() * 1100 + 16) std::abort();  // each entry takes at least one inflated byte
    }
    if (ended == reader->ending().has_value()) std::abort();
    if (!ended && (reader->ending()->text().find('\n') != std::string::npos || reader->ending()->exitStatus() == 0))
        std::abort();
    (void)reader->elapsed();
    return 0;
}
