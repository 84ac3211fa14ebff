// The [alarm] section of the configuration (KESTRA.INI, and the per-user
// settings, which hold the same section in the same syntax).  Each line is
// optional; a later line of a key replaces an earlier one:
//
//   home LAT LON NAME...   the user's place, degrees (east and north
//                          positive); the name is the rest of the line
//   felt I                 "felt here" when the intensity expected at home
//                          is I (Modified Mercalli 1-12) or more
//   near M KM              "near" for magnitude M or more within KM km of
//                          home
//   quiet HH:MM HH:MM      local quiet hours: only "felt here" sounds, the
//                          other levels flash only
//   command TEXT...        run through /bin/sh -c once per alarm; the
//                          command is the rest of the line
//
// Words are split at blanks, tabs, commas and colons, as in [mapview]; the
// home's name and the command take the rest of the line as it stands
// (colons and commas included) after the configuration's cut at ";".
// Words after a key's values are ignored.
#pragma once

#include <string>
#include <string_view>

#include "ui/alarm_rules.h"

namespace kestra {

struct AlarmEntryResult {
    bool accepted = true;  // also for an empty line
    std::string refusal;   // why the line was refused: it changed nothing
};

// The section's header: from here on the alarm tells why and runs its
// command.
void start_alarm_section(AlarmRules& rules);
// One entry line of the section (its comment already cut off).
AlarmEntryResult read_alarm_entry(std::string_view line, AlarmRules& rules);

}  // namespace kestra
