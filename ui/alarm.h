// The alarm for large quakes: its settings, the sounding alarm (a warble
// with the screen background flashing yellow, two seconds of every three)
// and its field on the status line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/speaker.h"

namespace kestra {

// An alarm's sound as data.  One cycle of steps is played back to back for
// as long as the alarm sounds, except in its silent seconds: of every
// `period_seconds` calendar seconds (counted from a multiple of the period)
// the first `silent_seconds` are silent.  While a step with `flash` sounds,
// the screen's background shows yellow.
struct AlarmStep {
    ToneSegment tone;
    bool flash = false;
};
struct AlarmPattern {
    std::vector<AlarmStep> steps;
    int period_seconds = 3;
    int silent_seconds = 1;
};
// The alarm of a large quake: the high tone on yellow, the low tone on
// cyan, 55 ms each, two seconds of every three.
const AlarmPattern& standard_alarm_pattern();

struct AlarmSettings {
    bool enabled = true;            // /NOA switches it off
    double magnitude = 0.0;         // 0.0 ... 9.0
    int32_t duration_seconds = 30;  // how long it sounds
};

AlarmSettings& alarm_settings();
void reset_alarm_settings();

// A step of the pattern queued on the speaker, on the monotonic clock.
struct QueuedAlarmStep {
    int64_t start_ms = 0, end_ms = 0;
    bool flash = false;
};
struct AlarmState {
    bool sounding = false;
    int64_t end_time = 0;  // calendar seconds
    AlarmPattern pattern;
    // The steps queued and not yet over, oldest first; the next step of
    // the cycle; whether the background shows yellow.
    std::vector<QueuedAlarmStep> queued;
    size_t next_step = 0;
    bool flashing = false;
};
AlarmState& alarm_state();
void reset_alarm_state();

// Returns the previous flag.
bool set_alarm_enabled(bool on);
bool alarm_enabled();
// Clamped to 0.0 ... 9.0; a value that is not a number changes nothing.
void set_alarm_magnitude(double magnitude);
double alarm_magnitude();
// A negative value stores 86400 (a day); values beyond the 32-bit range
// store its largest value.  Returns the previous duration.
int32_t set_alarm_duration(int64_t seconds);
int32_t alarm_duration();

// The alarm itself: start_alarm discards waiting keys and, when the alarm is
// enabled, sounds it for its duration (with the standard pattern, or the
// one given); alarm_step keeps it going on the clock while it sounds --
// the next steps of the pattern queued on the speaker a little ahead, the
// background yellow or cyan as the step sounding now asks -- and stops it
// when the time is over; stop_alarm silences it at once (Esc).  Nothing
// here waits for a tone to end.
// (`discard_waiting_keys` false leaves the keys to the caller.)
void start_alarm();
void start_alarm(const AlarmPattern& pattern, bool discard_waiting_keys = true);
void alarm_step();
void stop_alarm();
bool alarm_sounding();
// Milliseconds until the sounding alarm next needs alarm_step (a step ends:
// the background changes and the speaker is topped up); -1 when it needs
// nothing before the next second.
int64_t alarm_ms_to_next_step();
// Stores the flag as alarm enabled (false also silences it) and redraws the
// status line's alarm field.
void draw_alarm_status(bool enabled);
// The alarm field's text: "Mag>=%3.1f" (with the screen's character 242) or
// "OFF    ".
std::string alarm_status_text();

}  // namespace kestra
