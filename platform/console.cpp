// The operations of console.h on the running program's runtime.
#include "platform/console.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/datafile.h"
#include "platform/datafolder.h"
#include "platform/picture.h"
#include "platform/runtime.h"

using namespace platform;

namespace {
Screen& screen() { return runtime().screen; }

void end(Ending ending) {
    if (ending == newLine) screen().newLine();
}

// A DataFile is only an index into the runtime's files, so it is checked at each use. closeFile
// sets the slot to -1, and using the handle after that ends in the report here. The reference must
// not be kept across a call to keep, which may grow the list.
OpenFile& fileOf(DataFile& file) {
    auto& files = runtime().files;
    if (file.slot < 0 || file.slot >= static_cast<int>(files.size()) || !files[file.slot].open)
        failureReport("Bad file number");
    return files[file.slot];
}

// The first closed slot is reused and slots are never erased, so the numbers of open files stay
// valid. A copy of a handle kept past closeFile may therefore reach a different file later.
DataFile keep(OpenFile opened) {
    auto& files = runtime().files;
    opened.open = true;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!files[i].open) {
            files[i] = std::move(opened);
            return DataFile{static_cast<int>(i)};
        }
    files.push_back(std::move(opened));
    return DataFile{static_cast<int>(files.size() - 1)};
}
}  // namespace

// The emulated screen is always in the 80 x 25 colour text mode.
void setTextMode() {}

void moveCursor(int row, int column) {
    if (row < 1 || row > 25 || column < 1 || column > 80) failureReport("Illegal function call");
    screen().moveCursor(row, column);
}

void setColour(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15) failureReport("Illegal function call");
    screen().setColour(foreground, background);
}

void clearScreen() { screen().clear(); }

void writeText(const Text& text, Ending ending) {
    screen().write(text, true);
    end(ending);
}

void writeInteger(std::int32_t value, Ending ending) {
    screen().write(integerForm(value), true);
    end(ending);
}

void writePicture(const Text& picture, double value, Ending ending) {
    screen().write(formatPicture(picture, value), false);
    end(ending);
}

Text pollKey() {
    Runtime& rt = runtime();
    pump();
    if (rt.typeAhead.empty()) {
        notePoll();
        return "";
    }
    TypedKey key = std::move(rt.typeAhead.front());
    rt.typeAhead.pop_front();
    // Keys without a character arrive as two characters, 0 and the scan code; the size test keeps
    // them from being changed.
    if (rt.capitalsForced && key.text.size() == 1)
        key.text[0] = static_cast<char>(forcedCapital(static_cast<std::uint8_t>(key.text[0]), key.shift));
    return key.text;
}

void forceCapitals() { runtime().capitalsForced = true; }

float secondsSinceMidnight() { return secondsSinceMidnightAt(programClock().sinceMidnight); }

Text dateText() { return dateTextOf(programClock()); }

Text timeText() { return timeTextOf(programClock().sinceMidnight); }

void waitSeconds(int seconds) {
    if (seconds < 1) return;
    FrontEnd& fe = *runtime().frontEnd;
    // For 3 seconds this is 54 ticks plus 0.6 rounded to 1: 55 ticks, about 3.02 s.
    waitUntil(fe.monotonicNow() + ticksToMicros(waitTicks(seconds)), true);
}

// 25 microseconds an iteration: 18000 gives 0.45 s, 4000 gives 0.1 s. The
// steps keep to absolute deadlines: a delay that follows the last one within
// its own length ends as much sooner as that one's sleep woke late, so a late
// wake shifts one step and not every step after it.
void speedDelay(int count) {
    if (count < 1) return;
    Runtime& rt = runtime();
    const Micros length = static_cast<Micros>(count) * 25;
    const Micros now = rt.frontEnd->monotonicNow();
    Micros deadline = now + length;
    // After a wake 2,000 microseconds late, a following delay of 18000 iterations ends 448,000
    // after now instead of 450,000. Taking off at most half the length keeps a very late wake from
    // swallowing a short delay.
    if (now - rt.delayEnded < length) deadline -= std::min(rt.delayLateness, length / 2);
    rt.delayLateness = waitUntil(deadline);
    rt.delayEnded = rt.frontEnd->monotonicNow();
}

void playTone(double frequencyHz, double lengthTicks) {
    // Written as negated ranges so that NaN, which fails every comparison, is refused too.
    if (!(frequencyHz >= 37 && frequencyHz <= 32767) || !(lengthTicks > 0)) failureReport("Illegal function call");
    Runtime& rt = runtime();
    const Micros calledAt = rt.frontEnd->monotonicNow();
    waitUntil(rt.tones.busyUntil());
    const Micros length = ticksToMicros(lengthTicks);
    const Micros start = rt.tones.start(calledAt, rt.frontEnd->monotonicNow(), length);
    rt.audio->startTone(frequencyHz, start, length);
}

void seedRandom() {
    // The float's bits (std::bit_cast is missing from the web build's library).
    const float seconds = secondsSinceMidnight();
    // The bit pattern is mixed in, not the rounded number. The clock moves in whole ticks, so two
    // calls within one tick mix in the same bits.
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof seconds);
    std::memcpy(&bits, &seconds, sizeof bits);
    runtime().random.mix(bits);
}

double nextRandom() { return runtime().random.next(); }

// Ends by unwinding, so destructors on the way run; a handler that swallowed ProgramEnd would keep
// the program going.
void endProgram() { throw ProgramEnd{0}; }

namespace {
FileHold* heldFile(const Text& name) {
    for (HeldDataFile& held : runtime().heldFiles)
        if (held.name == name) return &held.hold;
    return nullptr;
}
}  // namespace

DataFile openForReading(const Text& name) {
    std::string failure;
    const FileHold* held = heldFile(name);
    auto bytes = dataFolder().read(name, failure, held != nullptr && held->holds());
    if (!bytes) failureReport(failure);
    OpenFile file;
    file.path = name;
    file.bytes = std::move(*bytes);
    return keep(std::move(file));
}

// Nothing touches the old file until closeFile replaces it whole.
DataFile openForWriting(const Text& name) {
    if (std::string failure = dataFolder().checkWritable(name); !failure.empty()) failureReport(failure);
    OpenFile file;
    file.path = name;
    file.writing = true;
    return keep(std::move(file));
}

void closeFile(DataFile& file) {
    OpenFile& open = fileOf(file);
    open.open = false;
    file.slot = -1;
    if (open.writing) {
        const std::string path = std::move(open.path);
        const std::string bytes = std::move(open.bytes);
        if (std::string failure = dataFolder().replace(path, bytes, heldFile(path)); !failure.empty())
            failureReport(failure);
        if (std::string failure = runtime().frontEnd->fileReplaced(path); !failure.empty()) failureReport(failure);
    }
}

void holdDataFile(const Text& name) {
    if (heldFile(name) != nullptr) return;
    runtime().heldFiles.push_back({name, dataFolder().hold(name)});
}

void releaseDataFile(const Text& name) {
    auto& held = runtime().heldFiles;
    // Erasing the entry destroys its FileHold, which closes the descriptor and so drops the lock.
    std::erase_if(held, [&](const HeldDataFile& h) { return h.name == name; });
}

std::int32_t readNumber(DataFile& file) {
    OpenFile& open = fileOf(file);
    if (open.writing) failureReport("Bad file mode");
    // The position moves past the field and its comma: "12,-5" gives 12, then -5, then the report
    // "Input past end of file".
    NumberRead read = readNumberAt(open.bytes, open.position);
    if (!read.failure.empty()) failureReport(read.failure);
    return read.value;
}

void writeNumbers(DataFile& file, std::initializer_list<std::int32_t> values) {
    OpenFile& open = fileOf(file);
    if (!open.writing) failureReport("Bad file mode");
    // Lines gather in memory only; a program that ends before closeFile loses them.
    open.bytes += formatNumberLine(values);
}

void failureReport(const Text& message) {
    Runtime& rt = runtime();
    // Another game waiting for a held data file need not wait for this key.
    rt.heldFiles.clear();
    Screen& s = rt.screen;
    if (s.cursorColumn() != 1) s.newLine();
    s.write(message, true);
    s.newLine();
    s.write("Hit any key to return to system", true);
    pump();
    // Keys already pressed are collected by the pump and dropped, so that they cannot dismiss a
    // message nobody has read.
    rt.typeAhead.clear();
    // A key that types something ends the wait; Shift, Ctrl or Alt alone do not.
    while (rt.typeAhead.empty()) {
        rt.frontEnd->sleepUntil(rt.frontEnd->monotonicNow() + 1'000'000);
        pump();
    }
    // Callers rely on this never returning: they go on to use the slot or value they have just
    // checked.
    throw ProgramEnd{1};
}
