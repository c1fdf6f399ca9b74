// The loudspeaker through SDL's audio subsystem alone (no video, so the
// terminal program can use it too). The program's thread only drops tone
// events into a lock-free ring; the device's callback takes them out and
// renders them, so the program never waits for the device and the tones keep
// the platform clock's timing. Between tones the callback sleeps, and after a
// second of that the device is closed and opened again for the next tone
// (speaker_core.h).
#include "platform/sound/speaker.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/hostclock.h"
#include "platform/sound/speaker_core.h"

namespace platform {

namespace {
constexpr int sampleRate = 48'000;
// 20 ms a buffer. The disk driver paces itself in whole milliseconds a
// buffer, and 960 frames last exactly 20 of them.
constexpr int bufferFrames = 960;
// A new tone lands one buffer and 10 ms after the samples already rendered:
// enough for the next tone of a run to arrive before it is needed.
constexpr std::int64_t leadSamples = bufferFrames + sampleRate / 100;
// A second of silence with no tone waiting closes the device: longer than
// the gaps inside the tunes and between the steps of the slowest game, so
// tunes and play keep it open (its callback sleeping between the tones).
constexpr Micros idleMicros = 1'000'000;
// A device that would not open again is tried once more after this long.
constexpr Micros retryMicros = 5'000'000;
// The longest tone (3 ticks), the lead and an open of the device: what a
// closing program waits for.
constexpr Uint32 drainMillis = 500;

// While the device opens, standard error goes to /dev/null: alsa-lib and the
// drivers write their complaints there, over the terminal's screen.
class QuietErrors {
public:
    QuietErrors() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~QuietErrors() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    int saved_ = -1;
};

extern "C" void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// alsa-lib also reports underruns and failed opens on standard error; when
// SDL has loaded it, give it a handler that says nothing.
void keepAlsaQuiet() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (void* symbol = dlsym(alsa, "snd_lib_error_set_handler")) reinterpret_cast<SetHandler>(symbol)(ignoreAlsaError);
    dlclose(alsa);
}

// The program's thread drops tone events into the core; SDL's audio thread
// pulls samples from it while a tone sounds and sleeps in between; the keeping
// thread sleeps until the callback has slept long enough or a tone waits for a
// closed device.
class Speaker final : public AudioSink, private SoundDevice {
public:
    Speaker() : core_(settings(), *this, std::bind_front(&Speaker::wake, this), &monotonicMicros) {
        sem_init(&wakes_, 0, 0);
    }

    // Initialises SDL's audio and opens the default device; false with the
    // reason in `problem`.
    bool open(std::string& problem) {
        // The program handles its own signals: SDL is not to turn them into
        // quit events that nobody reads.
        SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_DEFAULT);
        QuietErrors quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            problem = std::string("cannot start SDL's audio (") + SDL_GetError() + ")";
            return false;
        }
        initialised_ = true;
        keepAlsaQuiet();
        if (!core_.openAtStart()) {
            problem = "cannot open the sound device (" + openError_ + ")";
            return false;
        }
        keeper_ = std::thread([this] { keep(); });
        return true;
    }

    ~Speaker() override {
        if (keeper_.joinable()) {
            // Let the tones already started finish rather than cut them off.
            for (Uint32 waited = 0; !core_.drained() && waited < drainMillis; waited += 5) SDL_Delay(5);
            quit_.store(true);
            wake();
            keeper_.join();
        }
        core_.closeAtEnd();
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sem_destroy(&wakes_);
    }

    void startTone(double frequencyHz, Micros start, Micros lengthMicros) override {
        core_.startTone({frequencyHz, start, lengthMicros});
    }

private:
    static SpeakerCore::Settings settings() {
        return {{sampleRate, leadSamples, 2 * leadSamples + bufferFrames}, idleMicros, retryMicros};
    }

    // Some drivers keep a thread of their own while SDL's audio runs (ALSA's
    // looks for new cards ten times a second), so the audio subsystem starts
    // and stops with the device.
    bool open() override {
        // The program writes nothing on standard error until it ends, and
        // then only after the device is closed for good.
        QuietErrors quiet;
        if (!initialised_) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
            initialised_ = true;
            keepAlsaQuiet();
        }
        SDL_AudioSpec wanted{};
        wanted.freq = sampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = 1;
        wanted.samples = bufferFrames;
        wanted.callback = &Speaker::callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ != 0) return true;
        openError_ = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
        return false;
    }
    void start() override { SDL_PauseAudioDevice(device_, 0); }
    void close() override {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
    }
    // SDL's audio thread. Sleeping here holds SDL's lock of the device; the
    // core wakes the callback before the device is closed.
    static void callback(void* self, Uint8* stream, int bytes) {
        SpeakerCore& core = static_cast<Speaker*>(self)->core_;
        if (core.goToSleep()) core.sleep();
        core.fill(reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes) / sizeof(float));
    }

    // Never waits: the program's thread and SDL's audio thread call it.
    void wake() { sem_post(&wakes_); }

    // Until a wake, or the monotonic clock reaches `deadline`.
    void waitForWake(Micros deadline) {
        if (deadline == SpeakerCore::never) {
            while (sem_wait(&wakes_) != 0) {
            }
            return;
        }
        const timespec at{static_cast<time_t>(deadline / 1'000'000), static_cast<long>(deadline % 1'000'000) * 1000};
        sem_clockwait(&wakes_, CLOCK_MONOTONIC, &at);
    }

    void keep() {
        pthread_setname_np(pthread_self(), "sound-keeper");
        for (Micros next = core_.service();;) {
            waitForWake(next);
            if (quit_.load()) break;
            next = core_.service();
        }
        // SDL keeps per-thread data (its error text) for threads that call
        // it; one it did not start must let it go itself.
        SDL_TLSCleanup();
    }

    SpeakerCore core_;
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    std::string openError_;
    std::thread keeper_;
    sem_t wakes_{};
    std::atomic<bool> quit_{false};
};
}  // namespace

std::unique_ptr<AudioSink> openSpeaker(std::string& problem) {
    problem.clear();
    auto speaker = std::make_unique<Speaker>();
    if (!speaker->open(problem)) return std::make_unique<NullSink>();
    return speaker;
}

}  // namespace platform
