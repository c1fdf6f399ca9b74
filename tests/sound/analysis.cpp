// Tone finding by zero crossings: a tone is a run of rising crossings that lie
// on one straight line of time against cycle number; where the line bends the
// frequency changed, and with the phase carried over, the two lines meet
// exactly at the join.
#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <utility>

namespace soundcheck {

namespace {
// A least-squares line y = a + b x, kept up to date point by point.
struct Line {
    double n = 0, meanX = 0, meanY = 0, sxx = 0, sxy = 0;
    void add(double x, double y) {
        n += 1;
        const double dx = x - meanX;
        meanX += dx / n;
        meanY += (y - meanY) / n;
        sxx += dx * (x - meanX);
        sxy += dx * (y - meanY);
    }
    double slope() const { return sxx > 0 ? sxy / sxx : 0; }
    double at(double x) const { return meanY + slope() * (x - meanX); }
};

// Samples a tone may spend below the threshold before it counts as ended.
constexpr std::size_t quietSamples = 96;
// How far a crossing may stray from its tone's line, in samples.
constexpr double strayLimit = 0.35;
constexpr std::size_t settlingPoints = 4;

std::vector<std::pair<std::size_t, std::size_t>> soundingStretches(const std::vector<float>& s) {
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::abs(s[i]) <= soundThreshold) ++i;
        if (i == s.size()) break;
        const std::size_t begin = i;
        std::size_t last = i;
        while (i < s.size() && i - last <= quietSamples) {
            if (std::abs(s[i]) > soundThreshold) last = i;
            ++i;
        }
        stretches.emplace_back(begin, last + 1);
        i = last + 1;
    }
    return stretches;
}

// Where the signal crosses zero between samples i and i + 1, on the cubic
// through the four samples around: a straight line between two samples would
// misplace crossings on steep band-limited edges by a tenth of a sample.
double crossingAt(const std::vector<float>& s, std::size_t i) {
    if (i == 0 || i + 2 >= s.size()) return static_cast<double>(i) + s[i] / (s[i] - s[i + 1]);
    const double p0 = s[i - 1], p1 = s[i], p2 = s[i + 1], p3 = s[i + 2];
    auto at = [&](double t) {
        return p1 + 0.5 * t * ((p2 - p0) + t * ((2 * p0 - 5 * p1 + 4 * p2 - p3) + t * (3 * (p1 - p2) + p3 - p0)));
    };
    double low = 0, high = 1;
    for (int step = 0; step < 40; ++step) {
        const double middle = (low + high) / 2;
        (at(middle) < 0 ? low : high) = middle;
    }
    return static_cast<double>(i) + (low + high) / 2;
}

std::vector<double> risingCrossings(const std::vector<float>& s, std::size_t begin, std::size_t end) {
    std::vector<double> times;
    for (std::size_t i = begin; i + 1 < end; ++i)
        if (s[i] < 0 && s[i + 1] >= 0) times.push_back(crossingAt(s, i));
    return times;
}

// The signal below 8 kHz, without delay (a symmetric windowed sinc). A square
// wave's edges keep a little of what lay above half the sample rate, which
// pulls each crossing by up to a tenth of a sample, by an amount that follows
// the edge's place between samples; with that gone, crossings of low tones
// lie true to a few hundredths.
std::vector<float> lowPassed(const std::vector<float>& s, int sampleRate) {
    constexpr int half = 24;
    const double cutoff = 2 * 8000.0 / sampleRate;
    std::vector<double> taps(2 * half + 1);
    double sum = 0;
    for (int j = -half; j <= half; ++j) {
        const double x = j;
        const double sinc = j == 0 ? cutoff : std::sin(std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
        const double w = std::numbers::pi * x / (half + 1);
        const double blackman = 0.42 + 0.5 * std::cos(w) + 0.08 * std::cos(2 * w);
        taps[static_cast<std::size_t>(j + half)] = sinc * blackman;
        sum += sinc * blackman;
    }
    std::vector<float> out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        double acc = 0;
        for (int j = -half; j <= half; ++j) {
            const auto k = static_cast<std::ptrdiff_t>(i) + j;
            if (k >= 0 && k < static_cast<std::ptrdiff_t>(s.size()))
                acc += taps[static_cast<std::size_t>(j + half)] * s[static_cast<std::size_t>(k)];
        }
        out[i] = static_cast<float>(acc / sum);
    }
    return out;
}

// The crossings of a stretch: from the low-passed signal when most of the
// stretch lies well below 8 kHz, from the signal itself otherwise.
std::vector<double> crossingsOf(const std::vector<float>& s, const std::vector<float>& low, std::size_t begin,
                                std::size_t end, int sampleRate) {
    std::vector<double> times = risingCrossings(s, begin, end);
    if (times.size() < 3) return times;
    std::vector<double> cycles;
    for (std::size_t k = 1; k < times.size(); ++k) cycles.push_back(times[k] - times[k - 1]);
    std::nth_element(cycles.begin(), cycles.begin() + static_cast<std::ptrdiff_t>(cycles.size() / 2), cycles.end());
    if (cycles[cycles.size() / 2] < sampleRate / 5000.0) return times;
    return risingCrossings(low, begin, end);
}

// Splits the crossings into runs that each lie on one line; returns the index
// of the first crossing of every run.
std::vector<std::size_t> splitRuns(const std::vector<double>& times) {
    std::vector<std::size_t> firsts{0};
    Line line;
    for (std::size_t k = 0; k < times.size(); ++k) {
        const auto x = static_cast<double>(k);
        if (line.n >= settlingPoints && std::abs(times[k] - line.at(x)) > strayLimit) {
            firsts.push_back(k);
            line = Line{};
        }
        line.add(x, times[k]);
    }
    return firsts;
}

// The line of a run; the last crossings of a run may already belong to the
// next tone (they strayed too little to tell), so they are left out.
Line fit(const std::vector<double>& times, std::size_t first, std::size_t end, bool trimEnd) {
    if (trimEnd && end - first > settlingPoints + 2) end -= 2;
    Line line;
    for (std::size_t k = first; k < end; ++k) line.add(static_cast<double>(k), times[k]);
    return line;
}
}  // namespace

std::vector<FoundTone> findTones(const std::vector<float>& samples, int sampleRate) {
    std::vector<FoundTone> tones;
    const std::vector<float> low = lowPassed(samples, sampleRate);
    for (const auto& [begin, end] : soundingStretches(samples)) {
        const std::vector<double> times = crossingsOf(samples, low, begin, end, sampleRate);
        if (times.size() < 2) continue;
        const std::vector<std::size_t> firsts = splitRuns(times);
        std::vector<Line> lines;
        for (std::size_t r = 0; r < firsts.size(); ++r) {
            const std::size_t runEnd = r + 1 < firsts.size() ? firsts[r + 1] : times.size();
            lines.push_back(fit(times, firsts[r], runEnd, r + 1 < firsts.size()));
        }
        double start = static_cast<double>(begin);
        for (std::size_t r = 0; r < lines.size(); ++r) {
            FoundTone tone;
            tone.start = start;
            tone.startsAtJoin = r > 0;
            tone.frequencyHz = sampleRate / lines[r].slope();
            double finish = static_cast<double>(end);
            if (r + 1 < lines.size()) {
                const Line& a = lines[r];
                const Line& b = lines[r + 1];
                // Both lines pass through the join: same cycle, same time.
                const double cycle = (b.at(0) - a.at(0)) / (a.slope() - b.slope());
                finish = a.at(cycle);
                tone.endsAtJoin = true;
            }
            tone.length = finish - start;
            tones.push_back(tone);
            start = finish;
        }
    }
    return tones;
}

std::vector<float> readFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    float value = 0;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
    return samples;
}

double largestStep(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double largest = 0;
    for (std::size_t i = from + 1; i < to && i < samples.size(); ++i)
        largest = std::max(largest, static_cast<double>(std::abs(samples[i] - samples[i - 1])));
    return largest;
}

double amplitudeAt(const std::vector<float>& samples, std::size_t from, std::size_t to, double frequencyHz,
                   int sampleRate) {
    double re = 0, im = 0;
    const double w = 2 * std::numbers::pi * frequencyHz / sampleRate;
    for (std::size_t i = from; i < to; ++i) {
        // A Hann window keeps the strong fundamental from leaking onto weak neighbours.
        const double hann =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i - from) / static_cast<double>(to - from));
        re += samples[i] * hann * std::cos(w * static_cast<double>(i));
        im += samples[i] * hann * std::sin(w * static_cast<double>(i));
    }
    return 4 * std::hypot(re, im) / static_cast<double>(to - from);
}

std::string describe(const std::vector<FoundTone>& tones, int sampleRate) {
    std::string text;
    char line[160];
    for (const FoundTone& t : tones) {
        std::snprintf(line, sizeof line, "%c %9.1f Hz  from %10.1f  for %8.1f samples (%7.2f ms) %c\n",
                      t.startsAtJoin ? '|' : '[', t.frequencyHz, t.start, t.length, t.length * 1000 / sampleRate,
                      t.endsAtJoin ? '|' : ']');
        text += line;
    }
    return text;
}

}  // namespace soundcheck
