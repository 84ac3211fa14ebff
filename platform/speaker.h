// The speaker: the program's signals as square-wave tones, played by a
// back-end (SDL audio, a paced silent speaker, or nothing).
//
// Playing never holds the caller: a back-end queues the tones behind what
// is still sounding and returns at once, and the sound goes on while the
// program works.  What is queued is told in milliseconds, so a caller that
// keeps a pattern going (the alarm) tops the queue up on the clock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kestra {

// The PC timer's input clock; a tone of divisor d has 1,193,182 / d Hz.
constexpr double kTimerClockHz = 1193182.0;
constexpr double divisor_hz(int divisor) {
    return kTimerClockHz / divisor;
}

// A tone from start_hz to end_hz (equal for a steady tone; 0 for a rest)
// over its duration.  A sweep moves as the speaker's timer does when its
// divisor is stepped by one at an even pace: the divisor (1,193,182 / Hz)
// changes linearly with time, so the pitch rises ever faster towards the
// end.
struct ToneSegment {
    double start_hz = 0, end_hz = 0;
    int duration_ms = 0;
};
// The frequency at a fraction (0 to 1) of the segment's duration.
double tone_hz_at(const ToneSegment& tone, double fraction);

// The alarm's two tones: divisor 800 (about 1491 Hz), then divisor 1200
// (about 994 Hz), 55 ms each (one step of the PC's 18.2 Hz clock).
constexpr ToneSegment kAlarmHighTone{divisor_hz(800), divisor_hz(800), 55};
constexpr ToneSegment kAlarmLowTone{divisor_hz(1200), divisor_hz(1200), 55};

class SpeakerBackend {
  public:
    virtual ~SpeakerBackend() = default;
    // Queues the tones, one after the other, behind what is still sounding,
    // and returns at once.
    virtual void play(std::span<const ToneSegment> tones) = 0;
    // Milliseconds of queued sound not yet played.
    virtual int64_t queued_ms() = 0;
    // Drops what is queued: the speaker falls silent now.
    virtual void hush() = 0;
};

// Plays no sound but keeps the queue's time on the platform clock, as a
// sound device plays it: a tone begins when the one before it ends, or when
// it is queued if the speaker was silent.  It keeps what it played, and
// writes each tone as a line "start_ms start_hz end_hz duration_ms" to a log
// when one is given (the headless monitor's KESTRA_SPEAKER_LOG).
class PacedSpeaker : public SpeakerBackend {
  public:
    PacedSpeaker() = default;
    ~PacedSpeaker() override;
    // Opens the log (appending); false when it does not open.
    bool open_log(const std::string& path);

    void play(std::span<const ToneSegment> tones) override;
    int64_t queued_ms() override;
    void hush() override;

    // Every tone played, and when each began on the monotonic clock (while
    // keep_record is true).
    bool keep_record = true;
    std::vector<ToneSegment> played;
    std::vector<int64_t> started_ms;
    int calls = 0;
    int hushes = 0;

  private:
    int64_t busy_until_ms_ = 0;
    std::FILE* log_ = nullptr;
};

// The tests' name for it: it records what was played.
using RecordingSpeaker = PacedSpeaker;

// Installs the back-end (not owned; nullptr: silence).
void set_speaker(SpeakerBackend* speaker);
SpeakerBackend* speaker();

enum SignalKind : int { kSignalClick = 1, kSignalError = 2, kSignalAlarm = 3 };

// 1 click: divisor 900 (about 1326 Hz) for 3 ms.
// 2 error: divisor 2700 (about 442 Hz) for 10 ms, a rising sweep over the
//   divisors 2699 to 1800 (to about 663 Hz) in 250 ms, held 30 ms, then
//   divisor 2700 for 50 ms.
// 3 alarm tone: the alarm's high tone then its low tone (the alarm itself
//   flashes the screen in time with them, see ui/alarm.h).
// Other kinds do nothing.  The tones are queued; the call returns at once.
void sound_signal(int kind);

// The SDL audio back-end: square waves on the default output device, paced
// as PacedSpeaker is.  The device is opened at once, with the audio
// libraries' own messages kept off the terminal; when there is none,
// `no_sound` (when given) is set to one line saying why, and the tones are
// silence of the same length.
std::unique_ptr<SpeakerBackend> make_sdl_speaker(std::string* no_sound = nullptr);

}  // namespace kestra
