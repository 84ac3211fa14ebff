// Pager status (absent, OK, dead), the time of the last message, the
// silent-pager limit and the inactive-pager warning.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

enum PagerStatus : int16_t { kPagerAbsent = 0, kPagerOk = 1, kPagerDead = 3 };

struct PagerStatusState {
    int16_t status = kPagerAbsent;
    int64_t last_message_time = 0;  // calendar seconds since 1970
    uint32_t silence_limit = 0;     // seconds; 0 = no limit
    int16_t previous_status = kPagerAbsent;
    bool warning_pending = false;
};

PagerStatusState& pager_status_state();

// Stores the silence limit in seconds; 0 (or a negative value) switches the
// warning off.
void set_pager_silence_limit(int64_t seconds);

// What the status needs of the screen.  With nothing registered the screen
// is never blanked, the clock shows GMT and no box is shown (0 returned).
struct PagerStatusHooks {
    void* user = nullptr;
    bool (*screen_blanked)(void* user) = nullptr;
    // True when the clock shows local time (the options dialog's time zone).
    bool (*clock_shows_local)(void* user) = nullptr;
    // Shows a message box; returns the key that closed it, or 0 when it
    // ended without a key.
    int (*show_message_box)(void* user, const char* text, int rows, int columns,
                            int64_t timeout_seconds) = nullptr;
};
void set_pager_status_hooks(const PagerStatusHooks& hooks);
void clear_pager_status_hooks();

// The time of the last message becomes now, the status OK.
void mark_pager_active();
int64_t last_message_time();
int16_t pager_status();
// "ABSENT", "OK", "DEAD", or "-ERROR-" for any other status.
const char* pager_status_word();

// The once-a-second silence check; true when the status changed (the
// caller then redraws the status word).
bool check_pager_silence(int64_t now_seconds);
// Shows a pending warning once the screen is visible.
void check_inactive_pager();
// The warning box; the key that closed it, or 0.
int show_inactive_warning();
// The text of the warning box for the current last-message time.
std::string inactive_warning_text(bool local_clock);

constexpr int kInactiveWarningRows = 9;
constexpr int kInactiveWarningColumns = 45;
constexpr int64_t kInactiveWarningTimeoutSeconds = 604800;  // 7 days

}  // namespace kestra
