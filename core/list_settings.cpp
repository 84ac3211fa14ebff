#include "core/list_settings.h"

#include <algorithm>
#include <cmath>

namespace kestra {

namespace {
ListSettings g_settings;
}

ListSettings& list_settings() {
    return g_settings;
}

void reset_list_settings() {
    g_settings = ListSettings{};
}

void set_history_length(int days) {
    g_settings.history_days = static_cast<int16_t>(std::clamp(days, -32767, 32767));
}

void set_minimum_magnitude(double magnitude) {
    if (std::isnan(magnitude)) magnitude = 0.0;
    magnitude = std::clamp(magnitude, -9.0, 9.9);
    g_settings.minimum_magnitude = std::trunc(magnitude * 10.0 + 0.5) * 0.1;
}

}  // namespace kestra
