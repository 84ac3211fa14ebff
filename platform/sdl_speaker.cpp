// SDL audio for the speaker (see speaker.h).
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/speaker.h"

namespace kestra {

namespace {

constexpr int kRate = 44100;
constexpr int16_t kLevel = 4000;

class SdlSpeaker final : public SpeakerBackend {
  public:
    ~SdlSpeaker() override {
        if (device_) SDL_CloseAudioDevice(device_);
        if (audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void play(std::span<const ToneSegment> tones) override {
        open_once();
        int total_ms = 0;
        std::vector<int16_t> samples;
        for (const ToneSegment& t : tones) {
            total_ms += t.duration_ms;
            const int n = t.duration_ms * kRate / 1000;
            for (int i = 0; i < n; ++i) {
                const double hz = tone_hz_at(t, static_cast<double>(i) / (n > 1 ? n - 1 : 1));
                phase_ += hz / kRate;
                if (phase_ >= 1.0) phase_ -= static_cast<int>(phase_);
                samples.push_back(hz > 0 && phase_ < 0.5 ? kLevel : static_cast<int16_t>(-kLevel));
            }
        }
        if (device_ && !samples.empty())
            SDL_QueueAudio(device_, samples.data(), static_cast<uint32_t>(samples.size() * 2));
        // The signal takes its time, with or without a sound device.
        std::this_thread::sleep_for(std::chrono::milliseconds(total_ms));
    }

  private:
    void open_once() {
        if (tried_) return;
        tried_ = true;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // signals stay the program's
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        audio_ = true;
        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_) SDL_PauseAudioDevice(device_, 0);
    }

    bool tried_ = false;
    bool audio_ = false;
    SDL_AudioDeviceID device_ = 0;
    double phase_ = 0;
};

}  // namespace

std::unique_ptr<SpeakerBackend> make_sdl_speaker() {
    return std::make_unique<SdlSpeaker>();
}

}  // namespace kestra
