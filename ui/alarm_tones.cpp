/*
 * Picks the warble for an alarm level; for an alarm that only flashes, it silences the tones but
 * keeps the rhythm.
 */
#include "ui/alarm_tones.h"

namespace kestra {

AlarmPattern alarm_pattern(AlarmLevel level, bool sounds) {
    AlarmPattern p;
    switch (level) {
        case AlarmLevel::felt:
            p = AlarmPattern{{{kFeltHighTone, true}, {kFeltLowTone, false}}, 1, 0};
            break;
        case AlarmLevel::near:
            p = AlarmPattern{{{kNearHighTone, true}, {kNearLowTone, false}}, 3, 1};
            break;
        case AlarmLevel::elsewhere:
        case AlarmLevel::none:
            p = standard_alarm_pattern();
            break;
    }
    if (!sounds) {
        // `p` is a copy, so the shared standard pattern keeps its tones.
        for (AlarmStep& s : p.steps) s.tone.start_hz = s.tone.end_hz = 0.0;
    }
    return p;
}

}  // namespace kestra
