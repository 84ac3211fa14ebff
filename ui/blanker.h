// The screen blanker: its delay setting.
#pragma once

#include <cstdint>

namespace kestra {

struct BlankerSettings {
    uint16_t delay_seconds = 600;  // 0 = never blank
};

BlankerSettings& blanker_settings();
void reset_blanker_settings();

// Delay = minutes x 60 seconds, accepted for 0 ... 1080 minutes; any other
// value is ignored (false).
bool set_blank_delay_minutes(int64_t minutes);
uint16_t blank_delay();

}  // namespace kestra
