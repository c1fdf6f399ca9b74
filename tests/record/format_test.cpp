// The recording file: entries read back as written, a cut file read up to its
// cut, and files that are not recordings refused with one line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/record/builtin_inflate.h"
#include "platform/record/format.h"
#include "tests/support/tempfolder.h"

namespace {
using record::Entry;
using record::Header;
using record::Reader;
using record::Writer;
using Kind = platform::InputEvent::Kind;

Header sampleHeader() {
    // The clock stands at 23:59:59 on the last day of a year, in microseconds since midnight. The
    // two files differ in their flag and in having contents, so both forms pass through the
    // header.
    return {"varmix",
            "1.0",
            {2026, 12, 31, 86'399'000'000},
            {{"OPTIONS.DAT", true, "1,4000\r\n"}, {"TOPSCORE.DAT", false, ""}}};
}

// This and the two helpers below set only the fields their kind uses. The others keep their
// defaults, which expectSame compares as well.
Entry now(platform::Micros t) {
    Entry e;
    e.kind = Entry::Kind::now;
    e.time = t;
    return e;
}

Entry input(std::vector<platform::InputEvent> events) {
    Entry e;
    e.kind = Entry::Kind::input;
    e.events = std::move(events);
    return e;
}

Entry check(std::uint32_t value) {
    Entry e;
    e.kind = Entry::Kind::check;
    e.check = value;
    return e;
}

// Every kind of entry and of event, times that stand still and jump far ahead.
std::vector<Entry> sampleEntries() {
    std::vector<Entry> entries;
    entries.push_back(now(912'345'678'901));
    Entry wall;
    wall.kind = Entry::Kind::wallClock;
    wall.clock = {2026, 12, 31, 86'399'999'999};
    entries.push_back(wall);
    // One microsecond after the clock before it, with year, month and day all changing at once.
    wall.clock = {2027, 1, 1, 0};
    entries.push_back(wall);
    Entry mouse;
    mouse.kind = Entry::Kind::mouse;
    mouse.flag = true;
    entries.push_back(mouse);
    // An input entry without events must come back as an entry of its own and not be dropped.
    entries.push_back(input({}));
    // 0xDB lies above 127, so it would come back changed if it were treated as a signed character
    // on the way.
    entries.push_back(input({platform::InputEvent::key('c', platform::Shift::off),
                             platform::InputEvent::key(0xDB, platform::Shift::on),
                             platform::InputEvent::specialKey(platform::SpecialKey::f12),
                             platform::InputEvent::specialKey(platform::SpecialKey::backTab),
                             platform::InputEvent::specialKey(platform::SpecialKey::f1, platform::KeyHeld::ctrl),
                             platform::InputEvent::mouse(Kind::mousePress, 1, 80, 25),
                             platform::InputEvent::mouse(Kind::mouseRelease, 0, 1, 1),
                             platform::InputEvent::mouse(Kind::mouseMove, 0, 41, 13)}));
    platform::InputEvent alt;
    alt.kind = Kind::alt;
    alt.character = 'x';
    platform::InputEvent modifier;
    modifier.kind = Kind::modifier;
    entries.push_back(input({alt, modifier}));
    // The same time as the first entry, a step of zero.
    entries.push_back(now(912'345'678'901));
    // The base here is one microsecond lower than the first time, so the step is 3,600,000,000 - 1
    // = 3,599,999,999. The test of the whole file expects just that number as the elapsed time.
    entries.push_back(now(912'345'678'900 + 3'600'000'000LL));
    // The largest 32-bit value, to show that no bit is lost.
    entries.push_back(check(0xFFFFFFFFu));
    Entry quit;
    quit.kind = Entry::Kind::quit;
    quit.value = 129;
    entries.push_back(quit);
    Entry end;
    end.kind = Entry::Kind::end;
    // The end entry carries a negative value and a check together, so both must survive in one
    // entry.
    end.value = -1;
    end.check = 12345;
    entries.push_back(end);
    return entries;
}

// Compares every field whatever the kind, so the reader must also leave the fields an entry does
// not use at their defaults.
void expectSame(const Entry& a, const Entry& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.clock.year, b.clock.year);
    EXPECT_EQ(a.clock.month, b.clock.month);
    EXPECT_EQ(a.clock.day, b.clock.day);
    EXPECT_EQ(a.clock.sinceMidnight, b.clock.sinceMidnight);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.check, b.check);
    EXPECT_EQ(a.events, b.events);
}

std::string written(const std::vector<Entry>& entries, const Header& header = sampleHeader()) {
    // The writer is given a bare file name and the folder reads the same name back, so the folder
    // must exist before create is called and last until the file is read.
    TempFolder folder;
    std::string problem;
    {
        // The inner block destroys the writer before the file is read back.
        auto writer = Writer::create("r.varrec", true, header, problem);
        EXPECT_TRUE(writer) << problem;
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // string. A failed create therefore gives an empty string, after the failure has been
        // noted.
        if (!writer) return {};
        for (const Entry& e : entries) {
            writer->add(e);
            // Each check entry is followed by a flush. ACutFileReadsUpToItsCut leans on this: its
            // 200 checks spread flushes over the file, so a cut finds readable entries before it.
            if (e.kind == Entry::Kind::check) writer->flush();
        }
        EXPECT_EQ(writer->finish(), "");
    }
    return folder.read("r.varrec");
}
}  // namespace

TEST(RecordingFormat, ReadsBackTheHeaderAndEveryEntryAsWritten) {
    const std::vector<Entry> entries = sampleEntries();
    record::Outcome problem;
    auto reader = Reader::parse(written(entries), problem);
    ASSERT_TRUE(reader) << problem.text();
    const Header& h = reader->header();
    EXPECT_EQ(h.program, "varmix");
    EXPECT_EQ(h.version, "1.0");
    EXPECT_EQ(h.started.day, 31);
    EXPECT_EQ(h.started.sinceMidnight, 86'399'000'000);
    EXPECT_EQ(h.files, sampleHeader().files);
    for (const Entry& e : entries) {
        auto got = reader->next();
        ASSERT_TRUE(got) << reader->ending()->text();
        expectSame(*got, e);
    }
    // next returns nothing both at a proper end and at a fault; ending tells them apart, being
    // empty only if the end mark was reached.
    EXPECT_FALSE(reader->next());
    EXPECT_FALSE(reader->ending()) << "the end mark was read";
    // Time counts from the first `now` entry to the last, not from zero; the wall clock entries
    // between them add nothing.
    EXPECT_EQ(reader->elapsed(), 3'599'999'999);
}

TEST(RecordingFormat, AnExistingFileIsNeverReplaced) {
    TempFolder folder;
    folder.write("old.varrec", "keep me");
    std::string problem;
    EXPECT_FALSE(Writer::create("old.varrec", true, sampleHeader(), problem));
    // The message must name the file, so that the user can see which one was in the way.
    EXPECT_NE(problem.find("old.varrec"), std::string::npos) << problem;
    EXPECT_EQ(folder.read("old.varrec"), "keep me");
}

// A file cut anywhere after its header reads up to the last whole entry
// before the cut and says it is cut short; more of the file never reads less.
TEST(RecordingFormat, ACutFileReadsUpToItsCut) {
    std::vector<Entry> entries;
    // 200 seconds of 50 passes, each a time and an input, plus one check a second, make 200 * 101
    // = 20,200 entries.
    for (int second = 0; second < 200; ++second) {
        for (int pass = 0; pass < 50; ++pass) {
            // Passes are 20,000 microseconds apart, and pass % 7 shifts them by up to 6, so the
            // steps are uneven but times still rise: the last pass of a second is at 980,000.
            entries.push_back(now(second * 1'000'000LL + pass * 20'000 + pass % 7));
            entries.push_back(input(pass % 9 == 0 ? std::vector{platform::InputEvent::key('a')}
                                                  : std::vector<platform::InputEvent>{}));
        }
        // The product is unsigned and wraps modulo 2^32, which is well defined and gives each
        // second a very different check value.
        entries.push_back(check(static_cast<std::uint32_t>(second * 2654435761u)));
    }
    const std::string whole = written(entries);
    std::size_t previous = 0;
    // The fractions must rise, because each cut is expected to give more entries than the one
    // before. The first is measured against zero, so even a fifth of the file must yield
    // something.
    for (const double fraction : {0.2, 0.4, 0.6, 0.8, 0.99}) {
        const std::string cut = whole.substr(0, static_cast<std::size_t>(whole.size() * fraction));
        record::Outcome problem;
        auto reader = Reader::parse(cut, problem);
        ASSERT_TRUE(reader) << problem.text();
        std::size_t count = 0;
        while (auto e = reader->next()) {
            // Guards the index on the next line; a reader that made up entries would otherwise run
            // past the vector.
            ASSERT_LT(count, entries.size());
            expectSame(*e, entries[count]);
            ++count;
        }
        ASSERT_TRUE(reader->ending()) << fraction;
        EXPECT_EQ(reader->ending()->verdict, record::Verdict::cutShort) << fraction;
        // rfind with position 0 only tests the start of the text. What follows "at" depends on the
        // cut and is left open.
        EXPECT_EQ(reader->ending()->text().rfind("the recording is cut short at ", 0), 0u) << fraction;
        EXPECT_GT(count, previous) << fraction;
        EXPECT_LT(count, entries.size()) << fraction;
        previous = count;
    }
}

TEST(RecordingFormat, WhatIsNotARecordingGetsOneLine) {
    const std::string whole = written(sampleEntries());
    std::string newer = whole;
    // The format number is the single byte right after the signature.
    newer[std::string(record::signature).size()] = static_cast<char>(record::formatVersion + 1);
    std::string garbled = whole;
    // Starts one byte after the format number, so the signature and the format still pass and the
    // failure comes from the data itself.
    for (std::size_t i = std::string(record::signature).size() + 1; i < garbled.size(); ++i) garbled[i] ^= 0x5a;
    using record::Verdict;
    // The order of the checks shows in the verdicts: a signature with no format byte after it is
    // not yet a recording, while one with the format and three more bytes is a damaged one.
    const struct {
        const char* label;
        std::string bytes;
        Verdict verdict;
        std::string problem;
    } cases[] = {
        {"empty", "", Verdict::notRecording, "not a VARMIX recording"},
        {"text", "program varmix\nat 1 key SPACE\n", Verdict::notRecording, "not a VARMIX recording"},
        {"signature alone", record::signature, Verdict::notRecording, "not a VARMIX recording"},
        {"newer format", newer, Verdict::newerFormat,
         "a recording of a newer format (" + std::to_string(record::formatVersion + 1) + ") than this program reads (" +
             std::to_string(record::formatVersion) + ")"},
        {"cut in the header", whole.substr(0, std::string(record::signature).size() + 4), Verdict::damaged,
         "a damaged recording: it is cut short in its header"},
        {"garbled", garbled, Verdict::damaged, "a damaged recording: its data cannot be read"},
    };
    for (const auto& c : cases) {
        record::Outcome problem;
        EXPECT_FALSE(Reader::parse(c.bytes, problem)) << c.label;
        EXPECT_EQ(problem.verdict, c.verdict) << c.label;
        // These files fail in parse, before any entry is read, so there is no point in the
        // recording to report.
        EXPECT_FALSE(problem.at) << c.label;
        EXPECT_EQ(problem.text(), c.problem) << c.label;
        EXPECT_EQ(problem.exitStatus(), 1) << c.label;
    }
}

TEST(RecordingFormat, DataFileNamesAreSafeToCreateInAFolder) {
    // A name is refused if it is empty, is one or two dots, or holds a slash, a backslash, a space
    // or an escape character. The last case is the terminal sequence that clears the screen, which
    // would act if the name were printed.
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"OPTIONS.DAT", true}, {"TOPSCORE.DAT", true}, {"", false},        {".", false},
        {"..", false},         {"../x", false},        {"a/b", false},     {"/etc/passwd", false},
        {"a b", false},        {"a\\b", false},        {"\x1b[2J", false},
    };
    for (const auto& c : cases) EXPECT_EQ(record::plainFileName(c.name), c.plain) << c.name;
}

// The stream ends the file: a recording with anything after its stream (a
// second copy of itself, padding) is damaged there, whichever inflater reads
// it (the web page's own reads as zlib does).
TEST(RecordingFormat, BytesAfterTheStreamAreDamage) {
    const std::vector<Entry> entries = sampleEntries();
    const std::string whole = written(entries);
    const struct {
        const char* label;
        std::string bytes;
        bool damaged;
    } cases[] = {
        {"the recording alone", whole, false},
        {"a copy of itself after it", whole + whole, true},
        {"100 KB of zeros after it", whole + std::string(100u << 10, '\0'), true},
        {"one byte after it", whole + "x", true},
    };
    for (const bool builtin : {false, true}) {
        for (const auto& c : cases) {
            const std::string label = std::string(c.label) + (builtin ? ", the builtin inflater" : ", zlib");
            record::Outcome problem;
            std::unique_ptr<record::Inflater> inflater = record::makeInflater();
            if (builtin) inflater = std::make_unique<record::BuiltinInflate>();
            auto reader = Reader::parse(c.bytes, problem, std::move(inflater));
            ASSERT_TRUE(reader) << label << ": " << problem.text();
            std::size_t count = 0;
            while (reader->next()) ++count;
            if (!c.damaged) {
                EXPECT_EQ(count, entries.size()) << label;
                EXPECT_FALSE(reader->ending()) << label << ": " << reader->ending()->text();
                continue;
            }
            ASSERT_TRUE(reader->ending()) << label << ": read as whole";
            EXPECT_EQ(reader->ending()->verdict, record::Verdict::damaged) << label;
            EXPECT_EQ(reader->ending()->text(),
                      "the recording is damaged at 3600.00 s: it goes on after the end of its data")
                << label;
        }
    }
}

// What a recording names is shown as printable ASCII only: nothing in it can
// reach a terminal as a control, and no two names show alike.
TEST(RecordingFormat, NamesAreShownWithEveryByteOutsidePrintableAsciiWrittenOut) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"varmix", "varmix"},
        {"\x1b[2J\x1b]0;pwned\x07", "\\x1b[2J\\x1b]0;pwned\\x07"},
        {std::string("var\0mix", 7), "var\\x00mix"},
        {"a\\x1b", "a\\\\x1b"},
        {"\x7f\x9b\xc2\x9b", "\\x7f\\x9b\\xc2\\x9b"},
        {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
    };
    for (const auto& c : cases) EXPECT_EQ(record::shownText(c.name), c.shown) << c.shown;
}
