// The user's settings file: any bytes read as settings or as a damaged
// file, never more; and a file that reads, with every setting written into
// it, reads back as those settings with its other lines kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestra;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SettingsParse read = parse_user_settings(text);
    if (read.damaged) return 0;
    UserSettings all;
    all.alarm_enabled = size % 2 == 0;
    all.alarm_magnitude = 4.5 + static_cast<double>(size % 7) / 10;
    all.time_zone_local = true;
    all.acceleration_level = 0.05;
    all.velocity_level = 12.25;
    all.intensity_level = -3;
    all.minimum_magnitude = -1.5;
    all.history_days = static_cast<int>(size % 40) - 1;
    all.distance_unit = static_cast<int>(size % 4);
    all.circle_radius = 1e-3;
    all.graticule_shown = false;
    all.graticule_interval = 0.25;
    all.legend_shown = true;
    all.overlay_shown = false;
    all.earthquakes_shown = true;
    all.ground_motions_shown = false;
    all.full_screen = true;
    const SettingsParse back = parse_user_settings(merge_user_settings(text, all));
    // A text near the size limit may grow past it; that alone is no fault.
    if (back.damaged && back.line == 0) return 0;
    // The same lines (their numbers may move: a key missing is added).
    bool same = back.alarm_lines.size() == read.alarm_lines.size();
    for (size_t i = 0; same && i < read.alarm_lines.size(); ++i)
        same = back.alarm_lines[i].text == read.alarm_lines[i].text;
    if (back.damaged || !(back.values == all) || !same) std::abort();
    return 0;
}
