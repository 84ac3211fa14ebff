#include "ui/alarm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/video.h"

namespace kestra {

namespace {
AlarmSettings g_settings;
AlarmState g_state;

// How far ahead of the clock the pattern is queued on the speaker: a step,
// so that the sound runs on without a gap between two passes of the loop,
// and a silent second begins at most a step late (as the original's last
// tone pair of a second ran over into the next).
constexpr int64_t kLeadMs = 60;

bool second_sounds(const AlarmPattern& p, int64_t second) {
    if (p.period_seconds <= 0) return true;
    const int64_t in_period = (second % p.period_seconds + p.period_seconds) % p.period_seconds;
    return in_period >= p.silent_seconds;
}

int64_t cycle_ms(const AlarmPattern& p) {
    int64_t total = 0;
    for (const AlarmStep& s : p.steps) total += std::max(s.tone.duration_ms, 0);
    return total;
}

void show_flash(bool on) {
    g_state.flashing = on;
    const Rgb6 wanted = on ? kAlarmYellow : kBackgroundCyan;
    if (screen_palette(0) != wanted) set_screen_palette(0, wanted);
}

// The alarm falls silent now: nothing more queued, the background cyan.
void end_sound() {
    if (!g_state.queued.empty()) {
        if (SpeakerBackend* s = speaker()) s->hush();
    }
    g_state.queued.clear();
    g_state.next_step = 0;
    show_flash(false);
}
}  // namespace

const AlarmPattern& standard_alarm_pattern() {
    static const AlarmPattern pattern{{{kAlarmHighTone, true}, {kAlarmLowTone, false}}, 3, 1};
    return pattern;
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

AlarmState& alarm_state() {
    return g_state;
}
void reset_alarm_state() {
    g_state = AlarmState{};
}

void start_alarm() {
    start_alarm(standard_alarm_pattern());
}

void start_alarm(const AlarmPattern& pattern, bool discard_waiting_keys) {
    // Keys typed before the alarm do not act after it -- but the answer to
    // an open question was typed for the question.
    if (discard_waiting_keys && !question_open()) discard_keys();
    if (!g_settings.enabled) return;
    if (g_state.sounding) end_sound();
    g_state.sounding = true;
    g_state.end_time = now_seconds() + g_settings.duration_seconds;
    g_state.pattern = pattern;
}

void alarm_step() {
    if (!g_state.sounding) return;
    const int64_t now = now_seconds();
    if (now >= g_state.end_time) {
        stop_alarm();
        return;
    }
    const int64_t ms = now_ms();
    std::vector<QueuedAlarmStep>& queued = g_state.queued;
    size_t over = 0;
    while (over < queued.size() && queued[over].end_ms <= ms) ++over;
    queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(over));

    const AlarmPattern& p = g_state.pattern;
    ToneSegment fresh[8];
    size_t count = 0;
    if (second_sounds(p, now) && cycle_ms(p) > 0) {
        // After a silence (a silent second, or a pass that came late) the
        // cycle starts again from its first step, now.
        if (queued.empty()) g_state.next_step = 0;
        int64_t until = queued.empty() ? ms : queued.back().end_ms;
        while (until - ms < kLeadMs && count < std::size(fresh)) {
            const AlarmStep& step = p.steps[g_state.next_step];
            g_state.next_step = (g_state.next_step + 1) % p.steps.size();
            const int duration = std::max(step.tone.duration_ms, 0);
            if (duration == 0) continue;
            queued.push_back({until, until + duration, step.flash});
            fresh[count++] = step.tone;
            until += duration;
        }
    }
    show_flash(!queued.empty() && queued.front().start_ms <= ms && queued.front().flash);
    if (count > 0) {
        if (SpeakerBackend* s = speaker()) s->play(std::span<const ToneSegment>(fresh, count));
    }
}

int64_t alarm_ms_to_next_step() {
    if (!g_state.sounding || g_state.queued.empty()) return -1;
    return std::max<int64_t>(0, g_state.queued.front().end_ms - now_ms());
}

void stop_alarm() {
    g_state.sounding = false;
    end_sound();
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
    if (!enabled) stop_alarm();
    draw_alarm_field();
}

}  // namespace kestra
