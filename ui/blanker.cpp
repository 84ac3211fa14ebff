#include "ui/blanker.h"

namespace kestra {

namespace {
BlankerSettings g_settings;
}

BlankerSettings& blanker_settings() {
    return g_settings;
}
void reset_blanker_settings() {
    g_settings = BlankerSettings{};
}

bool set_blank_delay_minutes(int64_t minutes) {
    if (minutes < 0 || minutes > 1080) return false;
    g_settings.delay_seconds = static_cast<uint16_t>(minutes * 60);
    return true;
}
uint16_t blank_delay() {
    return g_settings.delay_seconds;
}

}  // namespace kestra
