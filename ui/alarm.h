// The alarm for large quakes: its settings, the sounding alarm (a warble
// with the screen background flashing yellow, two seconds of every three)
// and its field on the status line.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

struct AlarmSettings {
    bool enabled = true;            // /NOA switches it off
    double magnitude = 0.0;         // 0.0 ... 9.0
    int32_t duration_seconds = 30;  // how long it sounds
};

AlarmSettings& alarm_settings();
void reset_alarm_settings();

struct AlarmState {
    bool sounding = false;
    int64_t end_time = 0;  // calendar seconds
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
// enabled, sounds it for its duration; alarm_step flashes and beeps while it
// sounds and stops it when the time is over; stop_alarm silences it (Esc).
void start_alarm();
void alarm_step();
void stop_alarm();
bool alarm_sounding();
// Stores the flag as alarm enabled (false also silences it) and redraws the
// status line's alarm field.
void draw_alarm_status(bool enabled);
// The alarm field's text: "Mag>=%3.1f" (with the screen's character 242) or
// "OFF    ".
std::string alarm_status_text();

}  // namespace kestra
