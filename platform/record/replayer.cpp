// The replayer: the recording's answers in order, paced by the showing
// front-end, with the screen checked at each recorded check.
#include "platform/record/replayer.h"

#include "platform/runtime.h"

namespace record {

namespace {
// Answers the program's calls from the recording while showing its screens on the display. peek()
// holds one entry ahead so that it can be examined before it is used up, and take() hands it out
// only if it is of the kind asked for. With a speed given, monotonicNow() also waits for the
// display's clock. A divergence or an unreadable recording leaves as ReplayStopped, a recorded
// quit as ProgramEnd.
const char* callName(Entry::Kind kind) {
    switch (kind) {
        case Entry::Kind::now: return "the time";
        case Entry::Kind::wallClock: return "the time of day";
        case Entry::Kind::input: return "input";
        case Entry::Kind::mouse: return "the mouse";
        case Entry::Kind::check: return "a screen check";
        case Entry::Kind::end: return "the end";
        case Entry::Kind::quit: return "a stop";
    }
    return "something else";
}
}  // namespace

Replayer::Replayer(Reader& reader, platform::FrontEnd& display, platform::AudioSink& audio, std::optional<double> speed)
    : reader_(reader), display_(display), audio_(audio), speed_(speed) {}

const Entry* Replayer::peek() {
    if (!ahead_) ahead_ = reader_.next();
    return ahead_ ? &*ahead_ : nullptr;
}

void Replayer::cut() {
    // No ending means the end mark was read; differs() throws, so the line below always has a
    // reason to pass on.
    if (!reader_.ending()) differs("the program goes on after the end of the recording");
    throw ReplayStopped(*reader_.ending());
}

void Replayer::differs(const std::string& how) { throw ReplayStopped({Verdict::differs, elapsed(), how}); }

// The recorded run was ended here by its front-end: end this one alike.
void Replayer::endIfQuit() {
    const Entry* e = peek();
    if (e == nullptr || e->kind != Entry::Kind::quit) return;
    const int status = static_cast<int>(e->value);
    // Used up before the throw, or the next peek() would find the same quit again. The status is
    // copied first because `e` points into ahead_.
    ahead_.reset();
    throw platform::ProgramEnd{status};
}

Entry Replayer::take(Entry::Kind kind, const char* call) {
    endIfQuit();
    const Entry* e = peek();
    if (e == nullptr) cut();
    if (e->kind != kind)
        differs(std::string("the program asked for ") + call + " where the recording holds " + callName(e->kind));
    Entry taken = std::move(*ahead_);
    ahead_.reset();
    return taken;
}

Micros Replayer::shown(Micros recorded) const {
    const Micros since = recorded - firstRecorded_.value_or(recorded);
    if (!speed_) return since;
    // At speed 2, with the first reading 5,000,000 and displayStart_ 100,000, a recorded 9,000,000
    // is due at 100,000 + 4,000,000 / 2 = 2,100,000.
    return displayStart_ + static_cast<Micros>(static_cast<double>(since) / *speed_);
}

// Holds the replay until the showing front-end's clock reaches the recorded
// moment; the viewer's own keys are taken in and dropped meanwhile, so that
// a closed window or an interrupt still ends it.
void Replayer::keepPace(Micros recorded) {
    if (!speed_) return;
    const Micros target = shown(recorded);
    watched([&] {
        // The clock is read again after each sleep, so one that returns early just goes round once
        // more. Input is collected at least once even when the replay is running late.
        for (;;) {
            ignored_.clear();
            display_.collectInput(ignored_);
            if (display_.monotonicNow() >= target) return;
            display_.sleepUntil(target);
        }
    });
}

// Marks a ProgramEnd that comes from the display, to tell it from the one endIfQuit() throws for
// the recorded run.
template <typename Call>
void Replayer::watched(Call call) {
    try {
        call();
    } catch (const platform::ProgramEnd&) {
        stoppedByViewer_ = true;
        throw;
    }
}

void Replayer::present(const platform::Screen& screen, std::optional<platform::CellPosition> mouseCursor) {
    watched([&] { display_.present(screen, mouseCursor); });
    endIfQuit();
    // The checksum is worked out only for a screen the recording checks (a
    // check, or the end mark's last screen): a mouse cursor moved at every
    // poll would otherwise cost a checksum of the whole screen each time.
    const Entry* e = peek();
    if (e == nullptr || (e->kind != Entry::Kind::check && e->kind != Entry::Kind::end)) return;
    shown_.checksum(screen, mouseCursor);
    if (e->kind != Entry::Kind::check) return;
    if (e->check != shown_.last()) differs("the screen is not the one recorded");
    ahead_.reset();
}

void Replayer::collectInput(std::vector<InputEvent>& events) {
    Entry e = take(Entry::Kind::input, "input");
    events.insert(events.end(), e.events.begin(), e.events.end());
}

// A sleep leaves no entry unless it ended the program, and the waiting is done in keepPace() at
// the next time reading.
void Replayer::sleepUntil(Micros) { endIfQuit(); }

Micros Replayer::monotonicNow() {
    const Entry e = take(Entry::Kind::now, "the time");
    if (!firstRecorded_) {
        firstRecorded_ = e.time;
        if (speed_) displayStart_ = display_.monotonicNow();
    }
    keepPace(e.time);
    return e.time;
}

WallClock Replayer::wallClock() { return take(Entry::Kind::wallClock, "the time of day").clock; }

bool Replayer::mouseAvailable() { return take(Entry::Kind::mouse, "the mouse").flag; }

void Replayer::startTone(double frequencyHz, Micros start, Micros lengthMicros) {
    // The length shrinks with the speed as the start does: 500,000 at speed 2 lasts 250,000.
    const Micros length = speed_ ? static_cast<Micros>(static_cast<double>(lengthMicros) / *speed_) : lengthMicros;
    audio_.startTone(frequencyHz, shown(start), length);
}

void Replayer::finish(int status) {
    const Entry* e = peek();
    if (e == nullptr) cut();
    if (e->kind != Entry::Kind::end)
        differs(std::string("the program ended where the recording holds ") + callName(e->kind));
    if (e->value != status)
        differs("the program ended with status " + std::to_string(status) + ", not " + std::to_string(e->value));
    // Covers a last screen shown after the final periodic check.
    if (e->check != shown_.last()) differs("the last screen is not the one recorded");
    ahead_.reset();
}

}  // namespace record
