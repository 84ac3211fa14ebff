#include "platform/speaker.h"

#include "platform/screen.h"

namespace kestra {

namespace {
SpeakerBackend* g_speaker = nullptr;

void play(std::initializer_list<ToneSegment> tones) {
    if (g_speaker) g_speaker->play(std::span<const ToneSegment>(tones.begin(), tones.size()));
}
}  // namespace

double tone_hz_at(const ToneSegment& tone, double fraction) {
    if (tone.start_hz <= 0 || tone.end_hz <= 0 || tone.start_hz == tone.end_hz)
        return tone.start_hz + (tone.end_hz - tone.start_hz) * fraction;
    const double d0 = kTimerClockHz / tone.start_hz;
    const double d1 = kTimerClockHz / tone.end_hz;
    return kTimerClockHz / (d0 + (d1 - d0) * fraction);
}

void set_speaker(SpeakerBackend* s) {
    g_speaker = s;
}
SpeakerBackend* speaker() {
    return g_speaker;
}

void sound_signal(int kind) {
    switch (kind) {
        case kSignalClick:
            play({{divisor_hz(900), divisor_hz(900), 3}});
            break;
        case kSignalError:
            play({{divisor_hz(2700), divisor_hz(2700), 10},
                  {divisor_hz(2699), divisor_hz(1800), 250},
                  {divisor_hz(1800), divisor_hz(1800), 30},
                  {divisor_hz(2700), divisor_hz(2700), 50}});
            break;
        case kSignalAlarm:
            play({{divisor_hz(800), divisor_hz(800), 55}});
            set_screen_palette(0, {0, 42, 42});
            play({{divisor_hz(1200), divisor_hz(1200), 55}});
            break;
        default:
            break;
    }
}

}  // namespace kestra
