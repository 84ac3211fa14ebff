// Alarms by what matters at the user's place.  The [alarm] section of the
// configuration gives a home, a "felt here" intensity, a "near" magnitude
// and distance, local quiet hours and a notification command; this file
// holds those rules, the decision that gives a new quake its alarm level,
// the line that tells on the screen why the alarm sounds, and the values
// the notification command receives in its environment.
//
// The levels, the first rule that holds deciding:
//   felt here  the expected intensity at home is the `felt` level or more;
//   near       the magnitude is the `near` magnitude or more and the quake
//              lies within the `near` distance of home;
//   elsewhere  the alarm magnitude rule (/A and the options dialog).
// In quiet hours only "felt here" sounds; the other levels flash only.
// With no home, felt and near never hold and the alarm is as without rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/quake.h"
#include "platform/detached_command.h"

namespace kestra {

enum class AlarmLevel { none, felt, near, elsewhere };

// The level's word for the notification command: "felt", "near",
// "elsewhere" ("" for none).
const char* alarm_level_word(AlarmLevel level);
// The level's name on the screen: "felt here", "near", "elsewhere".
const char* alarm_level_name(AlarmLevel level);

struct HomePlace {
    double latitude = 0.0;   // degrees, north positive
    double longitude = 0.0;  // degrees, east positive
    std::string name;        // may be empty
};

struct NearRule {
    double magnitude = 0.0;
    double distance_km = 0.0;
};

// Local quiet hours: from start up to (not including) end, in minutes after
// midnight; across midnight when end comes before start.  Equal times make
// no quiet hours.
struct QuietHours {
    int start_minute = 0;
    int end_minute = 0;
};
bool in_quiet_hours(const QuietHours& quiet, int minute_of_day);

struct AlarmRules {
    // True once an [alarm] section has been read: only then does the screen
    // tell why the alarm sounds and the command run.
    bool configured = false;
    std::optional<HomePlace> home;
    std::optional<int> felt_intensity;  // Modified Mercalli 1-12
    std::optional<NearRule> near;
    std::optional<QuietHours> quiet;
    std::string command;  // empty: none
};

// The Modified Mercalli intensity expected at `distance_km` from the
// epicentre of a quake of `tenths` magnitude: the largest level whose
// intensity radius reaches that far; 0 when none does, including a
// magnitude the estimate does not cover.
int expected_intensity(int tenths, double distance_km);

// "I" ... "XII"; "" outside 1-12.
std::string roman_numeral(int value);

// What the decision needs of a new quake.
struct AlarmQuake {
    double latitude = kUnknownReal;
    double longitude = kUnknownReal;
    double magnitude = kUnknownReal;  // below -9: no magnitude
    // A ground-motion datum point: its "magnitude" is a size, so only the
    // ground-motion switch of the magnitude rule applies to it.
    bool ground_motion = false;
};

// The elsewhere level's rule: a quake at the alarm magnitude or more (one
// without a magnitude counts as 0.0), or a ground-motion point while the
// ground-motion alarm is on.
struct MagnitudeRule {
    double alarm_magnitude = 0.0;
    bool ground_motion_alarm = false;
};

struct HomeDistance {
    double km = 0.0;
    double bearing_deg = 0.0;  // seen from home, 0 (north) to below 360
    int intensity = 0;         // expected there; 0 for none
};

struct AlarmDecision {
    AlarmLevel level = AlarmLevel::none;
    bool sounds = false;                    // false: the alarm flashes only (quiet hours)
    std::optional<HomeDistance> from_home;  // with a home and a quake position
};

// The level of a new quake under the rules, the magnitude rule and the
// local time of day (minutes after midnight).  Pure: no settings read.
AlarmDecision decide_alarm(const AlarmRules& rules, const AlarmQuake& quake,
                           const MagnitudeRule& magnitude_rule, int local_minute_of_day);

// The line that says why the alarm sounds, in the given distance unit:
//   "near: M 4.6, 23 miles NNE of Ridgecrest, MM V; 12 miles SW of Trona"
// the level, the magnitude, the distance and direction from home (named
// "home" when the home has no name), the expected intensity there, and the
// quake's place note; each part only when known.
std::string alarm_why_text(const AlarmDecision& decision, const AlarmRules& rules, double magnitude,
                           std::string_view note, int distance_unit);

// The environment of the notification command, in this order: KESTRA_LEVEL,
// KESTRA_TIME (ISO 8601, UTC), KESTRA_LATITUDE, KESTRA_LONGITUDE,
// KESTRA_DEPTH_KM, KESTRA_MAGNITUDE, KESTRA_PLACE (UTF-8),
// KESTRA_DISTANCE_KM, KESTRA_INTENSITY and KESTRA_EVENT (network code and
// event number).  A value that is not known is empty; the distance and the
// intensity are empty without a home, and the intensity also when none is
// expected there.
EnvironmentVariables alarm_command_environment(const AlarmDecision& decision,
                                               const QuakeEvent& event, std::string_view note);

}  // namespace kestra
