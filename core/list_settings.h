// The quake list's filter settings: how many days of history it keeps and
// the smallest magnitude it takes.  Set from the command line, the
// configuration file and the options dialog, always through these setters.
#pragma once

#include <cstdint>

namespace kestra {

struct ListSettings {
    int16_t history_days = 7;        // negative: keep every event
    double minimum_magnitude = 0.0;  // 0.0 or below: no magnitude filter
};

ListSettings& list_settings();
void reset_list_settings();

void set_history_length(int days);
// Clamped to -9.0 ... 9.9, then rounded to tenths by truncating
// (value * 10 + 0.5) toward zero.
void set_minimum_magnitude(double magnitude);

}  // namespace kestra
