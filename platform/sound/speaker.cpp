// The loudspeaker through SDL's audio subsystem alone (no video, so the
// terminal program can use it too). The program's thread only drops tone
// events into a lock-free ring; the device's callback takes them out and
// renders them, so the program never waits for the device and the tones keep
// the platform clock's timing.
#include "platform/sound/speaker.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/sound/ring.h"
#include "platform/sound/synth.h"

namespace platform {

namespace {
constexpr int sampleRate = 48'000;
// 20 ms a buffer. The disk driver paces itself in whole milliseconds a
// buffer, and 960 frames last exactly 20 of them.
constexpr int bufferFrames = 960;
// A new tone lands one buffer and 10 ms after the samples already rendered:
// enough for the next tone of a run to arrive before it is needed.
constexpr std::int64_t leadSamples = bufferFrames + sampleRate / 100;
// The longest tone (3 ticks) and the lead: what a closing program waits for.
constexpr Uint32 drainMillis = 300;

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

// alsa-lib also reports underruns on standard error while playing; when SDL
// has loaded it, give it a handler that says nothing.
void keepAlsaQuiet() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (void* symbol = dlsym(alsa, "snd_lib_error_set_handler")) reinterpret_cast<SetHandler>(symbol)(ignoreAlsaError);
    dlclose(alsa);
}

class Speaker final : public AudioSink {
public:
    Speaker() : synth_({sampleRate, leadSamples, 2 * leadSamples + bufferFrames}) {}

    // Opens the default device; false with the reason in `problem`.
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
        SDL_AudioSpec wanted{};
        wanted.freq = sampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = 1;
        wanted.samples = bufferFrames;
        wanted.callback = &Speaker::callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        keepAlsaQuiet();
        if (device_ == 0) {
            problem = std::string("cannot open the sound device (") + SDL_GetError() + ")";
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    ~Speaker() override {
        if (device_ != 0) {
            // Let the tones already started finish rather than cut them off.
            for (Uint32 waited = 0; finished_.load() != pushed_ && waited < drainMillis; waited += 5) SDL_Delay(5);
            SDL_CloseAudioDevice(device_);
        }
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void startTone(double frequencyHz, Micros start, Micros lengthMicros) override {
        if (ring_.push({frequencyHz, start, lengthMicros})) ++pushed_;
    }

private:
    static void callback(void* self, Uint8* stream, int bytes) {
        static_cast<Speaker*>(self)->fill(reinterpret_cast<float*>(stream),
                                          static_cast<std::size_t>(bytes) / sizeof(float));
    }

    void fill(float* out, std::size_t count) {
        ToneEvent tone;
        while (ring_.pop(tone)) {
            synth_.add(tone);
            ++taken_;
        }
        synth_.render(out, count);
        if (synth_.idle()) finished_.store(taken_);
    }

    SpscRing<ToneEvent, 256> ring_;
    ToneSynth synth_;  // the callback's alone once the device runs
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    std::uint64_t pushed_ = 0;                // program thread
    std::uint64_t taken_ = 0;                 // callback
    std::atomic<std::uint64_t> finished_{0};  // tones taken, stored when all have played
};
}  // namespace

std::unique_ptr<AudioSink> openSpeaker(std::string& problem) {
    problem.clear();
    auto speaker = std::make_unique<Speaker>();
    if (!speaker->open(problem)) return std::make_unique<NullSink>();
    return speaker;
}

}  // namespace platform
