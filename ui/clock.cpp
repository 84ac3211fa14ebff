#include "ui/clock.h"

#include <algorithm>

#include "core/archive.h"
#include "core/quake_list.h"
#include "pager/pager_status.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "ui/blanker.h"
#include "ui/message_box.h"
#include "ui/options_dialog.h"
#include "ui/screen.h"

namespace kestra {

namespace {
ClockState g_state;

// Longest sleep while the start of the next second is not known closely.
constexpr int kClockProbeMs = 10;

int local_weekday(int64_t t) {
    BrokenDownTime b;
    if (!local_time(t, b)) return -1;
    return b.weekday;
}
}  // namespace

ClockState& clock_state() {
    return g_state;
}
void reset_clock_state() {
    g_state = ClockState{};
}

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

void clock_start() {
    const int64_t t = now_seconds();
    BrokenDownTime b;
    const bool known = local_time(t, b);
    g_state.stored_weekday = known ? b.weekday : -1;
    check_data_file_size(known ? b.month : 0);
    restart_blank_delay();
}

bool daily_check() {
    const int weekday = local_weekday(now_seconds());
    if (weekday < 0) return false;
    if (g_state.stored_weekday < 0) {
        g_state.stored_weekday = static_cast<int16_t>(weekday);
        return false;
    }
    if (weekday == g_state.stored_weekday) return false;
    expire_old_events();
    g_state.stored_weekday = static_cast<int16_t>(weekday);
    monthly_archive_check();
    return true;
}

void clock_tick() {
    const int64_t t = now_seconds();
    const int64_t ms = now_ms();
    if (t <= g_state.last_second) {
        g_state.last_same_ms = ms;
        g_state.same_seen = true;
        return;
    }
    // The second began after the last pass that saw the old one, so the
    // next one begins 1000 ms after that pass at the earliest.  Without such
    // a pass the start is not known: probe until it is.
    g_state.next_tick_ms = g_state.same_seen ? g_state.last_same_ms + 1000 : ms;
    g_state.same_seen = false;

    if (screen_is_open()) {
        const std::string text = clock_text(t, time_zone_local());
        draw_status_value(text_metrics().columns - 15, text, true);
    }
    g_state.last_second = t;
    if (check_pager_silence(t) && screen_is_open()) draw_pager_status();
    blanker_check(t);
    // Under an open message box the change of day waits for the box to
    // close: the list does not change under a question, and the box does
    // not put the old screen back over the redrawn one.
    if (message_box_open()) return;
    if (daily_check() && screen_is_open()) redraw_screen();
}

int clock_ms_to_next_tick() {
    const int64_t left = g_state.next_tick_ms - now_ms();
    if (left <= 0) return kClockProbeMs;
    return static_cast<int>(std::min<int64_t>(left, 1000));
}

void restart_blank_delay() {
    BlankerState& b = blanker_state();
    const uint16_t delay = blank_delay();
    b.deadline = delay == 0 ? kNeverBlank : now_seconds() + delay;
    // A key while a blank is still pending (a box closed for it) cancels it.
    if (!b.running) b.blanked = false;
}

bool screen_blanked() {
    return blanker_state().blanked;
}

}  // namespace kestra
