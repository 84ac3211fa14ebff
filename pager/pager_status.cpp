#include "pager/pager_status.h"

namespace kestra {

namespace {
PagerStatusState g_state;
}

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

}  // namespace kestra
