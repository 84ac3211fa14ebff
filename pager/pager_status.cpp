#include "pager/pager_status.h"

#include "platform/clock.h"

namespace kestra {

namespace {

PagerStatusState g_state;
PagerStatusHooks g_hooks;

bool screen_is_blanked() {
    return g_hooks.screen_blanked && g_hooks.screen_blanked(g_hooks.user);
}

}  // namespace

PagerStatusState& pager_status_state() {
    return g_state;
}
void reset_pager_status() {
    g_state = PagerStatusState{};
}

void set_pager_silence_limit(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    if (seconds > UINT32_MAX) seconds = UINT32_MAX;
    g_state.silence_limit = static_cast<uint32_t>(seconds);
}

void set_pager_status_hooks(const PagerStatusHooks& hooks) {
    g_hooks = hooks;
}
void clear_pager_status_hooks() {
    g_hooks = PagerStatusHooks{};
}

void mark_pager_active() {
    g_state.last_message_time = now_seconds();
    g_state.status = kPagerOk;
}

int64_t last_message_time() {
    return g_state.last_message_time;
}
int16_t pager_status() {
    return g_state.status;
}

const char* pager_status_word() {
    switch (g_state.status) {
        case kPagerAbsent:
            return "ABSENT";
        case kPagerOk:
            return "OK";
        case kPagerDead:
            return "DEAD";
        default:
            return "-ERROR-";
    }
}

bool check_pager_silence(int64_t now) {
    if (g_state.status != kPagerAbsent && g_state.silence_limit != 0) {
        // A clock set back gives a negative difference: that counts as an
        // endless silence, as the wrapped unsigned difference would.
        int64_t silent = now - g_state.last_message_time;
        if (silent < 0 || silent > static_cast<int64_t>(g_state.silence_limit)) {
            g_state.status = kPagerDead;
        }
    }
    if (g_state.status == g_state.previous_status) {
        if (g_state.status == kPagerDead && screen_is_blanked()) g_state.warning_pending = true;
        return false;
    }
    if (g_state.status == kPagerDead) g_state.warning_pending = true;
    g_state.previous_status = g_state.status;
    return true;
}

void check_inactive_pager() {
    bool blanked = screen_is_blanked();
    if (g_state.warning_pending && !blanked) {
        g_state.warning_pending = false;
        if (show_inactive_warning() == 0) g_state.warning_pending = true;
    } else if (blanked && g_state.status == kPagerDead) {
        g_state.warning_pending = true;
    }
}

std::string inactive_warning_text(bool local_clock) {
    BrokenDownTime t;
    char when[48] = "";
    if (local_clock) {
        if (local_time(g_state.last_message_time, t)) {
            format_time(when, sizeof when, "%I:%M %p %z %A, %B %d, %Y", t);
            if (when[0] == '0') when[0] = ' ';
        }
    } else if (gmt_time(g_state.last_message_time, t)) {
        format_time(when, sizeof when, "%H:%M GMT %A, %B %d, %Y", t);
    }
    std::string stamp = when;
    int indent = (kInactiveWarningColumns - static_cast<int>(stamp.size())) / 2;
    if (indent < 0) indent = 0;
    std::string text = "           INACTIVE PAGER WARNING\n\n";
    text += "The pager has not received any messages since\n";
    text += std::string(static_cast<size_t>(indent), ' ');
    text += stamp;
    text += "\n\n  There may have been no messages broadcast,\n";
    text += "  or the pager battery may be low.\n";
    text += "\n    Press any key to clear this message.";
    return text;
}

int show_inactive_warning() {
    if (g_state.status != kPagerDead) return 0;
    bool local = g_hooks.clock_shows_local && g_hooks.clock_shows_local(g_hooks.user);
    std::string text = inactive_warning_text(local);
    if (!g_hooks.show_message_box) return 0;
    return g_hooks.show_message_box(g_hooks.user, text.c_str(), kInactiveWarningRows,
                                    kInactiveWarningColumns, kInactiveWarningTimeoutSeconds);
}

}  // namespace kestra
