// Tone runs for the sound tests, written from the game's tunes: frequencies
// in Hz and lengths in clock ticks of 65536 / 1193182 s.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace soundcheck {

struct Note {
    double frequencyHz;
    double ticks;
};

inline constexpr int rate = 48'000;

inline std::int64_t microsOfTicks(double ticks) { return std::llround(ticks * 65536.0 / 1193182.0 * 1e6); }
inline double samplesOfMicros(std::int64_t micros) { return std::round(static_cast<double>(micros) * rate / 1e6); }
// What the PC timer makes of a frequency: 1193182 Hz over a whole divisor.
inline double timerFrequency(double hz) { return 1193182.0 / std::round(1193182.0 / hz); }

// The zap sweep: 550, 620, ... 1950 Hz, each for 300 / f ticks.
inline std::vector<Note> zapSweep() {
    std::vector<Note> notes;
    for (double f = 550; f <= 2000; f += 70) notes.push_back({f, 300 / f});
    return notes;
}

// The end tune: seven alternating tones of one tick.
inline std::vector<Note> endTune() {
    std::vector<Note> notes;
    for (int i = 0; i < 7; ++i) notes.push_back({i % 2 == 0 ? 1260.0 : 1530.0, 1});
    return notes;
}

// The bonus jingle.
inline std::vector<Note> bonusJingle() { return {{400, 1.5}, {525, 1.5}, {600, 1.5}, {400, 1.5}, {540, 3}}; }

}  // namespace soundcheck
