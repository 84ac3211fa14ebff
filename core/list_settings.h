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

// Kept to -32767 ... 32767.
void set_history_length(ListSettings& s, int days);
// Clamped to -9.0 ... 9.9, then rounded to tenths by truncating
// (value * 10 + 0.5) toward zero; a value that is not a number is 0.0.
void set_minimum_magnitude(ListSettings& s, double magnitude);

}  // namespace kestra
