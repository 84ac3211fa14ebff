// The speaker: the program's three signals as square-wave tones, played by a
// back-end (SDL audio, a recorder in tests, or nothing).
#pragma once

#include <memory>
#include <span>
#include <vector>

namespace kestra {

// The PC timer's input clock; a tone of divisor d has 1,193,182 / d Hz.
constexpr double kTimerClockHz = 1193182.0;
constexpr double divisor_hz(int divisor) {
    return kTimerClockHz / divisor;
}

// A tone from start_hz to end_hz (equal for a steady tone) over its
// duration.  A sweep moves as the speaker's timer does when its divisor is
// stepped by one at an even pace: the divisor (1,193,182 / Hz) changes
// linearly with time, so the pitch rises ever faster towards the end.
struct ToneSegment {
    double start_hz = 0, end_hz = 0;
    int duration_ms = 0;
};
// The frequency at a fraction (0 to 1) of the segment's duration.
double tone_hz_at(const ToneSegment& tone, double fraction);

class SpeakerBackend {
  public:
    virtual ~SpeakerBackend() = default;
    // Plays the tones one after the other and returns when they are over.
    virtual void play(std::span<const ToneSegment> tones) = 0;
};

// Keeps what was played, without sound or delay.
class RecordingSpeaker final : public SpeakerBackend {
  public:
    void play(std::span<const ToneSegment> tones) override {
        played.insert(played.end(), tones.begin(), tones.end());
        ++calls;
    }
    std::vector<ToneSegment> played;
    int calls = 0;
};

// Installs the back-end (not owned; nullptr: silence, returning at once).
void set_speaker(SpeakerBackend* speaker);
SpeakerBackend* speaker();

enum SignalKind : int { kSignalClick = 1, kSignalError = 2, kSignalAlarm = 3 };

// 1 click: divisor 900 (about 1326 Hz) for 3 ms.
// 2 error: divisor 2700 (about 442 Hz) for 10 ms, a rising sweep over the
//   divisors 2699 to 1800 (to about 663 Hz) in 250 ms, held 30 ms, then
//   divisor 2700 for 50 ms.
// 3 alarm tone: divisor 800 (about 1491 Hz) for 55 ms, then the screen's
//   palette entry 0 is set back to cyan (0, 42, 42), then divisor 1200
//   (about 994 Hz) for 55 ms.
// Other kinds do nothing.
void sound_signal(int kind);

// The SDL audio back-end: square waves on the default output device; when
// there is no audio device the tones are silence of the same length, with no
// error.
std::unique_ptr<SpeakerBackend> make_sdl_speaker();

}  // namespace kestra
