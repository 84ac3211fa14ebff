/*
 * Tracks whether the pager still receives messages and raises a warning box when it falls silent.
 * mark_pager_active stamps the time of a message, check_pager_silence compares that stamp with the
 * limit and leaves warning_pending set, and check_inactive_pager shows the box once the screen is
 * visible. State and hooks belong to the line in use, so use_pager_line switches both.
 */
#include "pager/pager_status.h"

#include "pager/pager_line.h"
#include "platform/clock.h"

namespace kestra {

namespace {

PagerStatusState& state() {
    return pager_line().status.state;
}
PagerStatusHooks& hooks() {
    return pager_line().status.hooks;
}

bool screen_is_blanked() {
    return hooks().screen_blanked && hooks().screen_blanked(hooks().user);
}

}  // namespace

PagerStatusState& pager_status_state() {
    return state();
}

void set_pager_silence_limit(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    // Without this cap the cast would wrap: 4294967296 would become 0, which means no limit.
    if (seconds > UINT32_MAX) seconds = UINT32_MAX;
    state().silence_limit = static_cast<uint32_t>(seconds);
}

void set_pager_status_hooks(const PagerStatusHooks& hooks) {
    pager_line().status.hooks = hooks;
}
void clear_pager_status_hooks() {
    hooks() = PagerStatusHooks{};
}

// previous_status stays as it was, so the next check_pager_silence sees the difference and returns
// true for the redraw.
void mark_pager_active() {
    state().last_message_time = now_seconds();
    state().status = kPagerOk;
}

int64_t last_message_time() {
    return state().last_message_time;
}
int16_t pager_status() {
    return state().status;
}

const char* pager_status_word() {
    switch (state().status) {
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
    if (state().status != kPagerAbsent && state().silence_limit != 0) {
        // A clock set back gives a negative difference: that counts as an
        // endless silence, as the wrapped unsigned difference would.
        int64_t silent = now - state().last_message_time;
        // The limit itself still passes: with 3600, a silence of 3600 seconds keeps the status and
        // 3601 makes it dead.
        if (silent < 0 || silent > static_cast<int64_t>(state().silence_limit)) {
            state().status = kPagerDead;
        }
    }
    if (state().status == state().previous_status) {
        // A pager already dead rearms the warning while the screen is blanked, so the box appears
        // again when the screen returns.
        if (state().status == kPagerDead && screen_is_blanked()) state().warning_pending = true;
        return false;
    }
    if (state().status == kPagerDead) state().warning_pending = true;
    state().previous_status = state().status;
    return true;
}

void check_inactive_pager() {
    bool blanked = screen_is_blanked();
    if (state().warning_pending && !blanked) {
        state().warning_pending = false;
        // 0 means that no key closed the box, so the warning stays pending and a later call shows
        // it again.
        if (show_inactive_warning() == 0) state().warning_pending = true;
    } else if (blanked && state().status == kPagerDead) {
        state().warning_pending = true;
    }
}

std::string inactive_warning_text(bool local_clock) {
    BrokenDownTime t;
    char when[48] = "";
    if (local_clock) {
        if (local_time(state().last_message_time, t)) {
            format_time(when, sizeof when, "%I:%M %p %z %A, %B %d, %Y", t);
            // Keeps the length, so the centring is unaffected: "07:05 PM" becomes " 7:05 PM".
            if (when[0] == '0') when[0] = ' ';
        }
    } else if (gmt_time(state().last_message_time, t)) {
        format_time(when, sizeof when, "%H:%M GMT %A, %B %d, %Y", t);
    }
    std::string stamp = when;
    // A stamp of 34 characters gets (45 - 34) / 2 = 5 spaces; a failed conversion leaves the stamp
    // empty.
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
    if (state().status != kPagerDead) return 0;
    bool local = hooks().clock_shows_local && hooks().clock_shows_local(hooks().user);
    std::string text = inactive_warning_text(local);
    if (!hooks().show_message_box) return 0;
    return hooks().show_message_box(hooks().user, text.c_str(), kInactiveWarningRows,
                                    kInactiveWarningColumns, kInactiveWarningTimeoutSeconds);
}

}  // namespace kestra
