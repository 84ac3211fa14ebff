// The alarm's sound for each level.  "elsewhere" is the standard alarm
// (the high and low tone, 55 ms each, two seconds of every three); "near"
// is a lower, slower warble on the same rhythm; "felt here" a higher, quick
// warble without a silent second.  The background flashes yellow with the
// first tone of each pair.  An alarm that flashes only (quiet hours) keeps
// its level's pattern with every tone a rest of the same length.
#pragma once

#include "ui/alarm.h"
#include "ui/alarm_rules.h"

namespace kestra {

// The near alarm's tones: divisor 1000 (about 1193 Hz) and divisor 1600
// (about 746 Hz), 110 ms each; the felt alarm's: divisor 600 (about
// 1989 Hz) and divisor 800 (about 1491 Hz), 55 ms each.
constexpr ToneSegment kNearHighTone{divisor_hz(1000), divisor_hz(1000), 110};
constexpr ToneSegment kNearLowTone{divisor_hz(1600), divisor_hz(1600), 110};
constexpr ToneSegment kFeltHighTone{divisor_hz(600), divisor_hz(600), 55};
constexpr ToneSegment kFeltLowTone{divisor_hz(800), divisor_hz(800), 55};

// The pattern of a level (none is taken as elsewhere); with `sounds` false
// the same pattern in rests.
AlarmPattern alarm_pattern(AlarmLevel level, bool sounds);

}  // namespace kestra
