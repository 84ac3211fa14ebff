// Pager status (absent, OK, dead), the time of the last message and the
// silent-pager limit.
#pragma once

#include <cstdint>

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
void reset_pager_status();

// Stores the silence limit in seconds; 0 (or a negative value) switches the
// warning off.
void set_pager_silence_limit(int64_t seconds);

}  // namespace kestra
