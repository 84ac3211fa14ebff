// What the monitor does when a quake calls for the alarm under the rules of
// the [alarm] section: the level decides the alarm's sound, the detail
// panel's note row says why while it sounds, and the notification command
// runs in the background.  Without an [alarm] section a quake sounds the
// standard alarm under the alarm magnitude alone, as it always did.
#pragma once

#include <string>

#include "core/quake.h"
#include "ui/alarm_rules.h"

namespace kestra {

struct Monitor;

// The monitor's alarm rules (from the configuration) and its why-line.
struct AlarmNotice {
    AlarmRules rules;
    // The line that says why the sounding alarm sounds; empty: none shown.
    std::string why;
};

// A new quake at list index `index`, merged from `event`: sounds the alarm
// for it when its level calls for one.
void alarm_for_new_quake(Monitor& m, int index, const QuakeEvent& event);
// A broadcast comment on the quake at `index`: sounds its alarm again when
// its level calls for one (a quake without a magnitude never does).
void alarm_for_changed_note(Monitor& m, int index);

// Called on every pass of the main loop: the why-line goes once the alarm
// no longer sounds.
void keep_alarm_why(Monitor& m);
// A key was pressed, or the alarm stopped: the note row shows the selected
// quake's note again.
void end_alarm_why(Monitor& m);

}  // namespace kestra
