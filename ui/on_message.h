// What a decoded message does on the screen, once the quake list and the
// list data file have taken it (pager/record.h): the one place that shows a
// new quake and decides its alarm.
#pragma once

#include "core/quake.h"

namespace kestra {

struct Monitor;

// A new quake at list index `index` (the event as merged): the map marks it,
// the list selects it, then the alarm decides; keys typed before it do not
// act on it.
void on_new_quake(Monitor& m, int index, const QuakeEvent& event);
// A broadcast comment changed the note of the quake at `index`: while the
// screen shows the list, the alarm may sound again.
void on_quake_note_changed(Monitor& m, int index);

}  // namespace kestra
