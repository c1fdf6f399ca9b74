// Finding tones in a recording by its zero crossings alone: where sound rises
// out of silence, where one tone's phase runs into the next one's, and the
// frequency of each. Used on rendered buffers and on the disk driver's file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace soundcheck {

struct FoundTone {
    double start = 0;   // in samples from the beginning of the recording
    double length = 0;  // in samples
    double frequencyHz = 0;
    // A start or end found where one tone runs into the next is exact to a
    // fraction of a sample; one found where sound rises out of silence or
    // falls into it lies a few samples inside the tone (the fade).
    bool startsAtJoin = false;
    bool endsAtJoin = false;
    double end() const { return start + length; }
};

inline constexpr float soundThreshold = 0.05f;

std::vector<FoundTone> findTones(const std::vector<float>& samples, int sampleRate);

// The raw 32-bit float samples of a file; empty when it cannot be read.
std::vector<float> readFloats(const std::string& path);

// The largest change from one sample to the next in [from, to).
double largestStep(const std::vector<float>& samples, std::size_t from, std::size_t to);

// The amplitude of the frequencyHz component of [from, to).
double amplitudeAt(const std::vector<float>& samples, std::size_t from, std::size_t to, double frequencyHz,
                   int sampleRate);

std::string describe(const std::vector<FoundTone>& tones, int sampleRate);

}  // namespace soundcheck
