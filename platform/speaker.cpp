/*
 * Turns a signal number into a short list of tones for the installed back-end, and provides a
 * silent back-end that keeps time. sound_signal passes its tones to the local play helper, which
 * drops them when no back-end is set. PacedSpeaker stores no queue, only the moment it ends: play
 * moves that moment on, queued_ms measures it against the clock and hush pulls it back.
 */
#include "platform/speaker.h"

#include <algorithm>

#include "platform/clock.h"

namespace kestra {

namespace {
// The one speaker of the process, as the machine has one.
SpeakerBackend* g_speaker = nullptr;

void play(std::initializer_list<ToneSegment> tones) {
    if (g_speaker) g_speaker->play(std::span<const ToneSegment>(tones.begin(), tones.size()));
}
}  // namespace

double tone_hz_at(const ToneSegment& tone, double fraction) {
    // Steady tones and rests are handled here, which also keeps a 0 Hz end out of the divisions
    // below.
    if (tone.start_hz <= 0 || tone.end_hz <= 0 || tone.start_hz == tone.end_hz)
        return tone.start_hz + (tone.end_hz - tone.start_hz) * fraction;
    const double d0 = kTimerClockHz / tone.start_hz;
    const double d1 = kTimerClockHz / tone.end_hz;
    // Halfway from divisor 1200 to 800 the divisor is 1000, about 1193 Hz, not the 1243 Hz midway
    // between the two pitches.
    return kTimerClockHz / (d0 + (d1 - d0) * fraction);
}

PacedSpeaker::~PacedSpeaker() {
    if (log_) std::fclose(log_);
}

bool PacedSpeaker::open_log(const std::string& path) {
    if (log_) std::fclose(log_);
    log_ = std::fopen(path.c_str(), "a");
    return log_ != nullptr;
}

void PacedSpeaker::play(std::span<const ToneSegment> tones) {
    ++calls;
    // With the queue ending at 900 and the clock at 800 the first tone starts at 900; had it ended
    // at 500, it starts at 800.
    int64_t at = std::max(busy_until_ms_, now_ms());
    for (const ToneSegment& t : tones) {
        if (keep_record) {
            played.push_back(t);
            started_ms.push_back(at);
        }
        if (log_)
            std::fprintf(log_, "%lld %.3f %.3f %d\n", static_cast<long long>(at), t.start_hz,
                         t.end_hz, t.duration_ms);
        at += std::max(t.duration_ms, 0);
    }
    if (log_) std::fflush(log_);
    busy_until_ms_ = at;
}

int64_t PacedSpeaker::queued_ms() {
    return std::max<int64_t>(0, busy_until_ms_ - now_ms());
}

void PacedSpeaker::hush() {
    ++hushes;
    // The minimum leaves an end that has already passed as it is.
    busy_until_ms_ = std::min(busy_until_ms_, now_ms());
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
            play({kAlarmHighTone, kAlarmLowTone});
            break;
        default:
            break;
    }
}

}  // namespace kestra
