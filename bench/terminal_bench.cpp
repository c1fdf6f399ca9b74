// Benchmark of the terminal front-end: runs the real varmix in an 80 x 25
// pseudo-terminal and prints, against their goals, the time to the first
// title, the wake-ups on the still notice screen, in the options menu and in
// the speed menu with its blinking tick, the CPU in the options menu, and in
// play the bytes per pass, the CPU, the wake-ups, the resident memory and the
// pace of VARMIX's steps against a bare reference sleeper run at the same time.
//
// Usage: terminal_bench VARMIX REFERENCE_SLEEPER [seconds per measurement, default 10]
#include <sys/types.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "proc_stats.h"
#include "pty_player.h"
#include "report.h"

namespace {

using namespace bench;

// The clock moves 1193182 / 65536 times a second; the blink changes every
// 8 / 35 s (4.375 changes a second).
constexpr double ticksPerSecond = 1193182.0 / 65536.0;
constexpr double blinkChangesPerSecond = 35.0 / 8.0;

// Every step of play clicks for a tenth of a tick. The sound device's thread
// wakes for the 20 ms buffers that hold a click's lead of 30 ms and its
// length, and once more to find it played and sleep; the thread that closes
// the device after a second of silence looks once a second.
constexpr double soundBufferMs = 20;
constexpr double soundLeadMs = 30;
constexpr double clickMs = 0.1 * 1000 / ticksPerSecond;
const double wakeUpsPerClick = std::ceil((soundLeadMs + clickMs) / soundBufferMs) + 1;

// Tones that start in the disk driver's file (32-bit float samples) between
// two of its sizes: a sound after at least a millisecond of silence.
std::size_t tonesStarted(const std::filesystem::path& file, std::uintmax_t from, std::uintmax_t to) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from / sizeof(float) * sizeof(float)));
    std::size_t tones = 0;
    int quiet = 0;
    float sample = 0;
    for (std::uintmax_t at = from; at + sizeof sample <= to && in.read(reinterpret_cast<char*>(&sample), sizeof sample);
         at += sizeof sample) {
        const float level = std::fabs(sample);
        if (level < 1e-3f) {
            ++quiet;
        } else if (level > 0.05f) {
            if (quiet >= 48) ++tones;
            quiet = 0;
        }
    }
    return tones;
}

std::uintmax_t sizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

std::filesystem::path dataFolder() {
    char pattern[] = "/tmp/varmix-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::filesystem::path folder(made);
    std::ofstream(folder / "OPTIONS.DAT", std::ios::binary) << "5,14000\r\n";
    std::ofstream(folder / "TOPSCORE.DAT", std::ios::binary) << "0,0,0,0,0,0,0,0,0,0\r\n";
    return folder;
}

// Wake-ups of the program while the bench only reads its output.
WakeUps measureWakeUps(Player& p, double seconds) {
    const auto before = sampleThreads(p.pid());
    const auto start = Clock::now();
    p.pump(seconds);
    return wakeUpsBetween(before, sampleThreads(p.pid()), secondsSince(start));
}

// The notice's tone has ended; the sound device closes a second later. The
// still screen is measured once it has (or after a few seconds, if it never
// does: then the open device's wake-ups count against the goal).
void waitForSoundToClose(Player& p) {
    const auto start = Clock::now();
    while (soundDeviceOpen(p.pid()) && secondsSince(start) < 5) p.pump(0.05);
    std::printf("  sound device %s %.2f s after the notice screen came (its tone lasts 0.05 s)\n",
                soundDeviceOpen(p.pid()) ? "still open" : "closed", secondsSince(start) + 1);
}

void checkWakeUps(Notes& notes, const char* where, const WakeUps& wakeUps, double goal, bool strictlyUnder,
                  const std::string& goalText) {
    if (!printWakeUps(where, wakeUps, goal, strictlyUnder, goalText)) notes.missedWakeUps(where, wakeUps, goal);
}

// Title, notice, options menu, speed menu; the screens where the program
// waits are measured on the first run. Picks the speed item at (row, column)
// and comes back to the options menu.
bool startGame(Player& p, Notes& notes, int speedRow, int speedColumn, double seconds) {
    if (!p.waitFor(24, 36, "(SPACE BAR)")) return false;
    if (seconds > 0)
        std::printf("  time from start to the first drawn title: %.1f ms (no goal)\n",
                    secondsSince(p.started()) * 1000);
    p.send(" ");
    if (!p.waitFor(5, 39, "T H E")) return false;
    p.send(" ");
    if (!p.waitFor(6, 17, "T O P   O F   T H E")) return false;
    if (seconds > 0) {
        p.pump(1.0);  // the notice's tone ends
        waitForSoundToClose(p);
        checkWakeUps(notes, "on the notice screen", measureWakeUps(p, seconds), 1, true, "under 1");
    }
    p.send(" ");
    if (!p.waitFor(3, 30, "G A M E   O P T I O N S")) return false;
    if (seconds > 0) {
        p.pump(0.5);
        const WakeUps menu = measureWakeUps(p, seconds);
        checkWakeUps(notes, "in the options menu", menu, 1, true, "under 1, nothing blinks");
        const bool met = menu.cpuShare < 0.05;
        std::printf("  CPU in the options menu:           %.3f %% of one core over %.0f s (goal: under 0.05 %%) %s\n",
                    menu.cpuShare, seconds, verdict(met));
        if (!met) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "CPU in the options menu: %.3f %% against 0.05 %%, spent in %.1f wake-ups/s", menu.cpuShare,
                          menu.total);
            notes.missed(text);
        }
    }
    p.click(10, 29);
    if (!p.waitFor(3, 25, "S E L E C T   G A M E   S P E E D")) return false;
    if (seconds > 0) {
        p.pump(0.5);
        // A window of the measurement's length holds at most this many changes.
        const double changes = std::ceil(seconds * blinkChangesPerSecond);
        char goal[100];
        std::snprintf(goal, sizeof goal, "at most the blink's %.3f changes, %.0f in %.0f s", blinkChangesPerSecond,
                      changes, seconds);
        checkWakeUps(notes, "in the speed menu", measureWakeUps(p, seconds), changes / seconds, false, goal);
    }
    p.click(speedRow, speedColumn);
    return p.waitFor(3, 30, "G A M E   O P T I O N S");
}

struct Speed {
    const char* name;
    int count;  // the speed count: the step lasts count x 25 microseconds
    int row;    // a cell inside the item's frame in the speed menu
    int column;
    bool menus;  // whether this run also measures the screens before play
};

bool measureGame(const std::string& program, const std::string& sleeper, const Speed& speed, double seconds,
                 Notes& notes) {
    const auto folder = dataFolder();
    Player p(program, folder);
    std::printf("%s (count %d, expected step %.1f ms):\n", speed.name, speed.count, speed.count * 0.025);
    if (!startGame(p, notes, speed.row, speed.column, speed.menus ? seconds : 0)) return false;
    const std::size_t before = p.bytesRead();
    p.click(19, 29);
    if (!p.waitFor(2, 10, "MIN:") || !p.waitFor(24, 79, "\u255d")) return false;
    if (speed.menus) {
        const double kb = static_cast<double>(p.bytesRead() - before) / 1024;
        std::printf("  bytes of the first full playfield: %6.2f KB (goal: at most 12 KB) %s\n", kb, verdict(kb <= 12));
        if (kb > 12) notes.missed("the first full playfield takes more than 12 KB");
    }
    p.pump(1.0);  // VARMIX on his way
    p.clearSteps();
    const std::size_t bytes = p.bytesRead();
    const int expectedMicros = speed.count * 25;
    const double expected = expectedMicros / 1e6;
    // The reference sleeps at the same interval through the same measurement.
    PtyProcess referenceProcess({sleeper, std::to_string(expectedMicros), std::to_string(seconds + 1)}, ".", 80, 25);
    ReferenceSteps reference{&referenceProcess, {}, 0};
    p.follow(&reference);
    const std::filesystem::path sound = folder / "sound.raw";
    const std::uintmax_t soundFrom = sizeOf(sound);
    const WakeUps play = measureWakeUps(p, seconds);
    const std::size_t tones = tonesStarted(sound, soundFrom, sizeOf(sound));
    p.follow(nullptr);
    const std::size_t steps = p.steps();
    const double perPass = steps == 0 ? 0 : static_cast<double>(p.bytesRead() - bytes) / static_cast<double>(steps);
    std::printf("  bytes written per game pass:      %6.1f (goal: at most 64) %s\n", perPass,
                verdict(perPass <= 64 && steps > 0));
    if (!(perPass <= 64 && steps > 0)) notes.missed(std::string(speed.name) + ": more than 64 bytes per pass");
    std::printf("  CPU during play:                  %6.2f %% of one core over %.0f s (goal: under 1 %%) %s\n",
                play.cpuShare, seconds, verdict(play.cpuShare < 1));
    if (play.cpuShare >= 1) notes.missed(std::string(speed.name) + ": CPU during play at 1 % of a core or more");

    // The window may cut a click's wake-ups and holds one look more than its
    // seconds.
    const double stepsPerSecond = static_cast<double>(steps) / seconds;
    const double soundGoal = (static_cast<double>(tones + 1) * wakeUpsPerClick + std::ceil(seconds) + 1) / seconds;
    const double wakeGoal = stepsPerSecond + ticksPerSecond + soundGoal;
    char goal[200];
    std::snprintf(goal, sizeof goal, "at most the %.2f steps + %.2f ticks + %.2f for the clicks = %.2f", stepsPerSecond,
                  ticksPerSecond, soundGoal, wakeGoal);
    checkWakeUps(notes, (std::string("in play at ") + speed.name).c_str(), play, wakeGoal, false, goal);
    const double soundWakeUps = play.total - play.withoutSound;
    const bool soundMet = soundWakeUps <= soundGoal && tones > 0;
    std::printf(
        "  wake-ups of the sound threads in play: %.2f /s, %zu clicks sounded (goal: at most %.0f a click and the "
        "keeper's look "
        "once a second, %.2f) %s\n",
        soundWakeUps, tones, wakeUpsPerClick, soundGoal, verdict(soundMet));
    if (!soundMet) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "%s: the sound threads wake %.1f/s against %.1f: the sound device's thread should sleep "
                      "between the clicks, once their samples are handed over",
                      speed.name, soundWakeUps, soundGoal);
        notes.missed(text);
    }

    const Interval game = summarise(p.intervals(), expected);
    const Interval bare = summarise(reference.intervals, expected);
    const double meanError = game.count ? (game.mean - expected) / expected * 100 : 100;
    const double ratio = bare.p99Deviation > 0 ? game.p99Deviation / bare.p99Deviation : INFINITY;
    // A 99th percentile needs some hundred steps; the slow speeds give a score.
    const bool judged = game.count >= 50 && bare.count >= 50;
    const bool paceMet = judged && std::fabs(meanError) <= 1 && ratio <= 1.25;
    std::printf("  step interval: mean %.2f ms (%+.2f %%), 99th percentile off by %.3f ms over %zu steps\n",
                game.mean * 1000, meanError, game.p99Deviation * 1000, game.count);
    std::printf(
        "  reference sleeper at the same interval: mean %.2f ms, 99th percentile off by %.3f ms over %zu steps\n",
        bare.mean * 1000, bare.p99Deviation * 1000, bare.count);
    std::printf(
        "  pace: 99th percentile %.2f x the reference's, mean %+.2f %% (goals: at most 1.25 x, mean within 1 %%) %s\n",
        ratio, meanError, judged ? verdict(paceMet) : "not judged: too few steps for a 99th percentile");
    if (judged && ratio > 1.25) {
        // The delay follows the step's work, as the game's delay loop did, so
        // every step also lasts that work: the mean's excess over the interval.
        const double work = (game.mean - expected) * 1000;
        char text[480];
        std::snprintf(text, sizeof text,
                      "%s pace: 99th percentile of the step error %.3f ms, %.2f x the reference's %.3f ms: the game's "
                      "steps land later or less evenly than a bare sleep to absolute deadlines; they last %.3f ms "
                      "more than the interval on average, the step's own work, which the delay follows (the "
                      "reference's 99th percentile and that: %.3f ms)",
                      speed.name, game.p99Deviation * 1000, ratio, bare.p99Deviation * 1000, work,
                      bare.p99Deviation * 1000 + work);
        notes.missed(text);
    }
    if (judged && std::fabs(meanError) > 1) {
        char text[320];
        std::snprintf(text, sizeof text, "%s pace: mean step %+.2f %% off (the reference: %+.2f %%)%s", speed.name,
                      meanError, (bare.mean - expected) / expected * 100,
                      meanError > 0 ? "; the time from one step's wake to the next delay's start adds to every step "
                                      "unless the delay sleeps to absolute deadlines"
                                    : "");
        notes.missed(text);
    }
    std::printf("  resident memory in play: %ld KB (peak %ld KB; no goal)\n", statusKilobytes(p.pid(), "VmRSS"),
                statusKilobytes(p.pid(), "VmHWM"));
    p.send("\x1b");
    p.pump(0.5);
    std::filesystem::remove_all(folder);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: terminal_bench VARMIX REFERENCE_SLEEPER [seconds]\n");
        return 2;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const std::string sleeper = std::filesystem::absolute(argv[2]).string();
    const double seconds = argc > 3 ? std::atof(argv[3]) : 10;
    std::printf("Terminal front-end, varmix in an 80 x 25 pseudo-terminal (sound on: SDL_AUDIODRIVER=disk)\n");
    Notes notes;
    // The speed menu: SLOWEST is item 1 (frame at row 8, column 6), FASTEST
    // item 15 (row 18, column 66); a click inside the frame chooses it.
    bool ok = measureGame(program, sleeper, {"SLOWEST", 18000, 9, 7, true}, seconds, notes);
    // FASTEST is played three times as long: its 99th percentile then rests on
    // some three hundred steps rather than on the worst one or two of ninety.
    ok = measureGame(program, sleeper, {"FASTEST", 4000, 19, 67, false}, 3 * seconds, notes) && ok;
    notes.print("Terminal front-end");
    return ok ? 0 : 1;
}
