#include "ui/alarm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "ui/screen.h"
#include "ui/video.h"

namespace kestra {

namespace {
AlarmSettings g_settings;
AlarmState g_state;
}  // namespace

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

AlarmState& alarm_state() {
    return g_state;
}
void reset_alarm_state() {
    g_state = AlarmState{};
}

void start_alarm() {
    discard_keys();
    if (!g_settings.enabled) return;
    g_state.sounding = true;
    g_state.end_time = now_seconds() + g_settings.duration_seconds;
}

void alarm_step() {
    if (!g_state.sounding) return;
    const int64_t now = now_seconds();
    if (now >= g_state.end_time) {
        g_state.sounding = false;
        return;
    }
    if ((now % 3 + 3) % 3 == 0) return;  // the silent third second
    set_screen_palette(0, kAlarmYellow);
    sound_signal(kSignalAlarm);
    set_screen_palette(0, kBackgroundCyan);
}

void stop_alarm() {
    g_state.sounding = false;
}
bool alarm_sounding() {
    return g_state.sounding;
}

std::string alarm_status_text() {
    if (!g_settings.enabled) return "OFF    ";
    char text[32];
    std::snprintf(text, sizeof text, "Mag\xF2%3.1f", g_settings.magnitude);
    return text;
}

void draw_alarm_status(bool enabled) {
    set_alarm_enabled(enabled);
    if (!enabled) g_state.sounding = false;
    draw_alarm_field();
}

}  // namespace kestra
