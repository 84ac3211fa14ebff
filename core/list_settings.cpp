/*
 * Limits both settings before storing them, so out-of-range input is pulled in rather than
 * refused.
 */
#include "core/list_settings.h"

#include <algorithm>
#include <cmath>

namespace kestra {

void set_history_length(ListSettings& s, int days) {
    s.history_days = static_cast<int16_t>(std::clamp(days, -32767, 32767));
}

void set_minimum_magnitude(ListSettings& s, double magnitude) {
    // NaN would pass through the clamp, since its comparisons are all false.
    if (std::isnan(magnitude)) magnitude = 0.0;
    magnitude = std::clamp(magnitude, -9.0, 9.9);
    s.minimum_magnitude = std::trunc(magnitude * 10.0 + 0.5) * 0.1;
}

}  // namespace kestra
