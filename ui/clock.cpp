#include "ui/clock.h"

#include <algorithm>

#include "core/archive.h"
#include "core/quake_list.h"
#include "pager/pager_status.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "ui/blanker.h"
#include "ui/message_box.h"
#include "ui/monitor.h"
#include "ui/options_dialog.h"
#include "ui/screen.h"

namespace kestra {

namespace {
// Longest sleep while the start of the next second is not known closely.
constexpr int kClockProbeMs = 10;

int local_weekday(int64_t t) {
    BrokenDownTime b;
    if (!local_time(t, b)) return -1;
    return b.weekday;
}
}  // namespace

std::string clock_text(int64_t t, bool local) {
    BrokenDownTime b;
    char text[32];
    if (local) {
        if (!local_time(t, b)) return {};
        if (format_time(text, sizeof text, "%I:%M:%S %p %z", b) == 0) return {};
        if (text[0] == '0') text[0] = ' ';
    } else {
        if (!gmt_time(t, b)) return {};
        if (format_time(text, sizeof text, "%H:%M:%S GMT", b) == 0) return {};
    }
    return text;
}

void clock_start(Monitor& m) {
    const int64_t t = now_seconds();
    BrokenDownTime b;
    const bool known = local_time(t, b);
    m.clock.stored_weekday = known ? b.weekday : -1;
    check_data_file_size(m.archive, known ? b.month : 0);
    restart_blank_delay(m);
}

bool daily_check(Monitor& m) {
    const int weekday = local_weekday(now_seconds());
    if (weekday < 0) return false;
    if (m.clock.stored_weekday < 0) {
        m.clock.stored_weekday = static_cast<int16_t>(weekday);
        return false;
    }
    if (weekday == m.clock.stored_weekday) return false;
    m.list.expire_old_events();
    m.clock.stored_weekday = static_cast<int16_t>(weekday);
    monthly_archive_check(m.archive);
    return true;
}

void clock_tick(Monitor& m) {
    const int64_t t = now_seconds();
    const int64_t ms = now_ms();
    if (t <= m.clock.last_second) {
        m.clock.last_same_ms = ms;
        m.clock.same_seen = true;
        return;
    }
    // The second began after the last pass that saw the old one, so the
    // next one begins 1000 ms after that pass at the earliest.  Without such
    // a pass the start is not known: probe until it is.
    m.clock.next_tick_ms = m.clock.same_seen ? m.clock.last_same_ms + 1000 : ms;
    m.clock.same_seen = false;

    if (screen_is_open()) {
        const std::string text = clock_text(t, time_zone_local(m));
        draw_status_value(m, text_metrics().columns - 15, text, true);
    }
    m.clock.last_second = t;
    if (check_pager_silence(t) && screen_is_open()) draw_pager_status(m);
    blanker_check(m, t);
    // Under an open message box the change of day waits for the box to
    // close: the list does not change under a question, and the box does
    // not put the old screen back over the redrawn one.
    if (message_box_open(m)) return;
    if (daily_check(m) && screen_is_open()) redraw_screen(m);
}

int clock_ms_to_next_tick(Monitor& m) {
    const int64_t left = m.clock.next_tick_ms - now_ms();
    if (left <= 0) return kClockProbeMs;
    return static_cast<int>(std::min<int64_t>(left, 1000));
}

void restart_blank_delay(Monitor& m) {
    BlankerState& b = m.blanker;
    const uint16_t delay = blank_delay(m);
    b.deadline = delay == 0 ? kNeverBlank : now_seconds() + delay;
    // A key while a blank is still pending (a box closed for it) cancels it.
    if (!b.running) b.blanked = false;
}

bool screen_blanked(const Monitor& m) {
    return m.blanker.blanked;
}

}  // namespace kestra
