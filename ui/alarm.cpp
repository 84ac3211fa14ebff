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
#include "ui/monitor.h"
#include "ui/screen.h"
#include "ui/video.h"

namespace kestra {

namespace {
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

void show_flash(Monitor& m, bool on) {
    m.alarm.flashing = on;
    const Rgb6 wanted = on ? kAlarmYellow : kBackgroundCyan;
    if (screen_palette(0) != wanted) set_screen_palette(0, wanted);
}

// The alarm falls silent now: nothing more queued, the background cyan.
void end_sound(Monitor& m) {
    if (!m.alarm.queued.empty()) {
        if (SpeakerBackend* s = speaker()) s->hush();
    }
    m.alarm.queued.clear();
    m.alarm.next_step = 0;
    show_flash(m, false);
}
}  // namespace

const AlarmPattern& standard_alarm_pattern() {
    static const AlarmPattern pattern{{{kAlarmHighTone, true}, {kAlarmLowTone, false}}, 3, 1};
    return pattern;
}

bool set_alarm_enabled(Monitor& m, bool on) {
    bool previous = m.alarm_settings.enabled;
    m.alarm_settings.enabled = on;
    return previous;
}
bool alarm_enabled(const Monitor& m) {
    return m.alarm_settings.enabled;
}

void set_alarm_magnitude(Monitor& m, double magnitude) {
    if (std::isnan(magnitude)) return;
    m.alarm_settings.magnitude = std::clamp(magnitude, 0.0, 9.0);
}
double alarm_magnitude(const Monitor& m) {
    return m.alarm_settings.magnitude;
}

int32_t set_alarm_duration(Monitor& m, int64_t seconds) {
    int32_t previous = m.alarm_settings.duration_seconds;
    if (seconds < 0) seconds = 86400;
    m.alarm_settings.duration_seconds =
        static_cast<int32_t>(std::min<int64_t>(seconds, 2147483647));
    return previous;
}
int32_t alarm_duration(const Monitor& m) {
    return m.alarm_settings.duration_seconds;
}

void start_alarm(Monitor& m) {
    start_alarm(m, standard_alarm_pattern());
}

void start_alarm(Monitor& m, const AlarmPattern& pattern, bool discard_waiting_keys) {
    // Keys typed before the alarm do not act after it -- but the answer to
    // an open question was typed for the question.
    if (discard_waiting_keys && !question_open(m)) discard_keys();
    if (!m.alarm_settings.enabled) return;
    if (m.alarm.sounding) end_sound(m);
    m.alarm.sounding = true;
    m.alarm.end_time = now_seconds() + m.alarm_settings.duration_seconds;
    m.alarm.pattern = pattern;
}

void alarm_step(Monitor& m) {
    if (!m.alarm.sounding) return;
    const int64_t now = now_seconds();
    if (now >= m.alarm.end_time) {
        stop_alarm(m);
        return;
    }
    const int64_t ms = now_ms();
    std::vector<QueuedAlarmStep>& queued = m.alarm.queued;
    size_t over = 0;
    while (over < queued.size() && queued[over].end_ms <= ms) ++over;
    queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(over));

    const AlarmPattern& p = m.alarm.pattern;
    ToneSegment fresh[8];
    size_t count = 0;
    if (second_sounds(p, now) && cycle_ms(p) > 0) {
        // After a silence (a silent second, or a pass that came late) the
        // cycle starts again from its first step, now.
        if (queued.empty()) m.alarm.next_step = 0;
        int64_t until = queued.empty() ? ms : queued.back().end_ms;
        while (until - ms < kLeadMs && count < std::size(fresh)) {
            const AlarmStep& step = p.steps[m.alarm.next_step];
            m.alarm.next_step = (m.alarm.next_step + 1) % p.steps.size();
            const int duration = std::max(step.tone.duration_ms, 0);
            if (duration == 0) continue;
            queued.push_back({until, until + duration, step.flash});
            fresh[count++] = step.tone;
            until += duration;
        }
    }
    show_flash(m, !queued.empty() && queued.front().start_ms <= ms && queued.front().flash);
    if (count > 0) {
        if (SpeakerBackend* s = speaker()) s->play(std::span<const ToneSegment>(fresh, count));
    }
}

int64_t alarm_ms_to_next_step(const Monitor& m) {
    if (!m.alarm.sounding || m.alarm.queued.empty()) return -1;
    return std::max<int64_t>(0, m.alarm.queued.front().end_ms - now_ms());
}

void stop_alarm(Monitor& m) {
    m.alarm.sounding = false;
    end_sound(m);
}
bool alarm_sounding(const Monitor& m) {
    return m.alarm.sounding;
}

std::string alarm_status_text(const Monitor& m) {
    if (!m.alarm_settings.enabled) return "OFF    ";
    char text[32];
    std::snprintf(text, sizeof text, "Mag\xF2%3.1f", m.alarm_settings.magnitude);
    return text;
}

void draw_alarm_status(Monitor& m, bool enabled) {
    set_alarm_enabled(m, enabled);
    if (!enabled) stop_alarm(m);
    draw_alarm_field(m);
}

}  // namespace kestra
