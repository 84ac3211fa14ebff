#include "ui/alarm.h"

#include <algorithm>
#include <cmath>

namespace kestra {

namespace {
AlarmSettings g_settings;
}

AlarmSettings& alarm_settings() {
    return g_settings;
}
void reset_alarm_settings() {
    g_settings = AlarmSettings{};
}

bool set_alarm_enabled(bool on) {
    bool previous = g_settings.enabled;
    g_settings.enabled = on;
    return previous;
}
bool alarm_enabled() {
    return g_settings.enabled;
}

void set_alarm_magnitude(double magnitude) {
    if (std::isnan(magnitude)) return;
    g_settings.magnitude = std::clamp(magnitude, 0.0, 9.0);
}
double alarm_magnitude() {
    return g_settings.magnitude;
}

int32_t set_alarm_duration(int64_t seconds) {
    int32_t previous = g_settings.duration_seconds;
    if (seconds < 0) seconds = 86400;
    g_settings.duration_seconds = static_cast<int32_t>(std::min<int64_t>(seconds, 2147483647));
    return previous;
}
int32_t alarm_duration() {
    return g_settings.duration_seconds;
}

// Placeholders until the alarm lands.
void start_alarm() {}
void alarm_step() {}
void stop_alarm() {}
bool alarm_sounding() {
    return false;
}
void draw_alarm_status(bool enabled) {
    set_alarm_enabled(enabled);
}

}  // namespace kestra
