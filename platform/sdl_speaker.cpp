// SDL audio for the speaker (see speaker.h).
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/speaker.h"

namespace kestra {

namespace {

constexpr int kRate = 44100;
constexpr int16_t kLevel = 4000;

// The audio libraries write their complaints (ALSA's "ALSA lib ..." lines,
// a sound server that cannot be reached) straight to the terminal.  While
// the device is opened the standard error is sent to /dev/null, and ALSA
// is given a handler that keeps its later messages to itself; the one
// thing the user needs to know is said once, in the program's own words.
class QuietStandardError {
  public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_ = -1;
};

// ALSA's error handler takes a printf-style list; this one ignores it.
extern "C" void silent_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
    // Only when SDL would load ALSA anyway: it is never pulled in for this.
    void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa) alsa = ::dlopen("libasound.so.2", RTLD_LAZY);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
        set(&silent_alsa_error);
    // The library stays loaded for SDL; the handle is not closed.
}

class SdlSpeaker final : public PacedSpeaker {
  public:
    explicit SdlSpeaker(std::string* no_sound) {
        keep_record = false;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // signals stay the program's
        std::string why;
        {
            QuietStandardError quiet;
            quiet_alsa();
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                why = SDL_GetError();
            } else {
                audio_ = true;
                SDL_AudioSpec want{};
                want.freq = kRate;
                want.format = AUDIO_S16SYS;
                want.channels = 1;
                want.samples = 512;
                SDL_AudioSpec have{};
                device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
                if (device_)
                    SDL_PauseAudioDevice(device_, 0);
                else
                    why = SDL_GetError();
            }
        }
        if (!device_ && no_sound) {
            *no_sound = "no sound device";
            if (!why.empty()) *no_sound += " (" + why + ")";
            *no_sound += ": the alarm flashes without sound";
        }
    }
    ~SdlSpeaker() override {
        QuietStandardError quiet;
        if (device_) SDL_CloseAudioDevice(device_);
        if (audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void play(std::span<const ToneSegment> tones) override {
        PacedSpeaker::play(tones);
        if (!device_) return;
        samples_.clear();
        for (const ToneSegment& t : tones) {
            const int n = t.duration_ms * kRate / 1000;
            for (int i = 0; i < n; ++i) {
                const double hz = tone_hz_at(t, static_cast<double>(i) / (n > 1 ? n - 1 : 1));
                phase_ += hz / kRate;
                if (phase_ >= 1.0) phase_ -= static_cast<int>(phase_);
                samples_.push_back(hz <= 0        ? int16_t{0}
                                   : phase_ < 0.5 ? kLevel
                                                  : static_cast<int16_t>(-kLevel));
            }
        }
        if (!samples_.empty())
            SDL_QueueAudio(device_, samples_.data(), static_cast<uint32_t>(samples_.size() * 2));
    }

    void hush() override {
        PacedSpeaker::hush();
        if (device_) SDL_ClearQueuedAudio(device_);
    }

  private:
    bool audio_ = false;
    SDL_AudioDeviceID device_ = 0;
    double phase_ = 0;
    std::vector<int16_t> samples_;
};

}  // namespace

std::unique_ptr<SpeakerBackend> make_sdl_speaker(std::string* no_sound) {
    return std::make_unique<SdlSpeaker>(no_sound);
}

}  // namespace kestra
