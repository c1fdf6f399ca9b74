// Checks a recording of sound_record (raw 32-bit float samples, 48 kHz,
// mono): the tones are searched for in the file, then compared in order with
// the zap sweep, the end tune and the bonus jingle. Prints what it found;
// exits 1 on a mismatch. With sound_record's tone log, also sets the gaps
// between tones in the recording beside those on the platform clock.
#include <cmath>
#include <cstdio>
#include <utility>

#include "analysis.h"
#include "tones.h"

namespace {
// Where the program left silence between the tones of a tune: it woke later
// than the platform waits for, and the tone started late. The recording is
// to show the same gaps; a gap of its own would mean the sound lost the
// platform clock (the device ran dry or far ahead). Reported, not failed:
// that depends on how busy the machine was.
void compareGaps(const char* path, const std::vector<soundcheck::FoundTone>& found) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return;
    std::vector<std::pair<long long, long long>> clock;  // start and end in microseconds
    double hz = 0;
    long long start = 0, length = 0;
    while (std::fscanf(file, "%lf %lld %lld", &hz, &start, &length) == 3) clock.emplace_back(start, start + length);
    std::fclose(file);
    if (clock.size() != found.size()) return;
    int onClock = 0, unexplained = 0;
    for (std::size_t k = 1; k < found.size(); ++k) {
        const double clockGap = static_cast<double>(clock[k].first - clock[k - 1].second) * soundcheck::rate / 1e6;
        if (clockGap > 1e4) continue;  // between tunes
        const double heard = found[k].startsAtJoin ? 0 : found[k].start - found[k - 1].end();
        if (clockGap > 0) ++onClock;
        // An edge into or out of silence lies up to half the fade inside its tone.
        if (std::abs(heard - clockGap) > (found[k].startsAtJoin ? 1.5 : 24)) {
            ++unexplained;
            std::printf("note: before tone %zu, %.1f samples of silence on the clock, %.1f in the recording\n", k + 1,
                        clockGap, heard);
        }
    }
    std::printf("gaps inside a tune on the clock: %d; in the recording not on the clock: %d\n", onClock, unexplained);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: sound_analyse recording.raw [tone-log]\n");
        return 2;
    }
    using namespace soundcheck;
    const std::vector<float> samples = readFloats(argv[1]);
    const std::vector<FoundTone> found = findTones(samples, rate);
    std::printf("%zu samples (%.2f s), %zu tones:\n%s", samples.size(), static_cast<double>(samples.size()) / rate,
                found.size(), describe(found, rate).c_str());

    std::vector<Note> expected = zapSweep();
    for (const auto& tune : {endTune(), bonusJingle()}) expected.insert(expected.end(), tune.begin(), tune.end());
    int faults = 0;
    if (found.size() != expected.size()) {
        std::printf("FAIL: %zu tones, expected %zu\n", found.size(), expected.size());
        return 1;
    }
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const double hz = timerFrequency(expected[k].frequencyHz);
        const double samplesLong = samplesOfMicros(microsOfTicks(expected[k].ticks));
        // Joins are found to a fraction of a sample; an edge out of or into
        // silence lies up to half the fade inside the tone.
        const double slack = (found[k].startsAtJoin ? 1.5 : 12) + (found[k].endsAtJoin ? 1.5 : 12);
        if (std::abs(found[k].frequencyHz - hz) > hz / 500) {
            std::printf("FAIL: tone %zu at %.1f Hz, expected %.1f Hz\n", k + 1, found[k].frequencyHz, hz);
            ++faults;
        }
        if (std::abs(found[k].length - samplesLong) > slack) {
            std::printf("FAIL: tone %zu lasts %.1f samples, expected %.0f (within %.1f)\n", k + 1, found[k].length,
                        samplesLong, slack);
            ++faults;
        }
    }
    if (argc == 3) compareGaps(argv[2], found);
    if (faults == 0) std::printf("OK\n");
    return faults == 0 ? 0 : 1;
}
