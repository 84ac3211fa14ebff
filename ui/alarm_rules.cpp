/*
 * Ranks a quake by what it means at the user's home, then puts the result into words. decide_alarm
 * measures distance, bearing and expected intensity from home and tries felt, near and elsewhere
 * in that order. Its AlarmDecision then feeds both alarm_why_text, for the screen, and
 * alarm_command_environment, for the notification command. Nothing is kept between calls: rules,
 * quake and time of day come in as arguments. Unknown values arrive as out-of-range numbers, so
 * position_known and magnitude_known are asked before such a value is used.
 */
#include "ui/alarm_rules.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/text_code.h"
#include "map/ground_motion.h"
#include "map/places.h"

namespace kestra {

namespace {

constexpr int kHighestIntensity = 12;

// NaN fails these comparisons, so it counts as unknown just as an out-of-range value does.
bool position_known(double latitude, double longitude) {
    return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

// The direction in which the quake lies, seen from home, 0 to below 360.
// From a pole every way is south (or north); the bearing formula would give
// the grid direction of the quake's meridian instead.
double bearing_from_home(const HomePlace& home, double latitude, double longitude) {
    if (home.latitude >= 90.0) return 180.0;
    if (home.latitude <= -90.0) return 0.0;
    double b = initial_bearing_deg(home.latitude, home.longitude, latitude, longitude);
    if (b < 0.0) b += 360.0;
    // A tiny negative bearing plus 360.0 can round to exactly 360.0, which the range excludes; it
    // becomes north, 0.
    return b >= 360.0 ? 0.0 : b;
}

// Small quakes can have magnitudes below zero, so the limit for "none" lies well under them.
bool magnitude_known(double magnitude) {
    return magnitude >= -9.0;
}

// The value with `decimals` digits after the point.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The event number or network code of an id without its padding.
std::string_view trimmed(const char* text, size_t n) {
    // Blanks and NULs go from both ends; text that is padding throughout gives an empty view. The
    // view points into the caller's buffer and must not outlive it.
    size_t a = 0;
    while (a < n && (text[a] == ' ' || text[a] == '\0')) ++a;
    while (n > a && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return std::string_view(text + a, n - a);
}

}  // namespace

const char* alarm_level_word(AlarmLevel level) {
    switch (level) {
        case AlarmLevel::felt:
            return "felt";
        case AlarmLevel::near:
            return "near";
        case AlarmLevel::elsewhere:
            return "elsewhere";
        case AlarmLevel::none:
            break;
    }
    return "";
}

const char* alarm_level_name(AlarmLevel level) {
    return level == AlarmLevel::felt ? "felt here" : alarm_level_word(level);
}

bool in_quiet_hours(const QuietHours& quiet, int minute) {
    const int start = quiet.start_minute, end = quiet.end_minute;
    if (start == end) return false;
    if (start < end) return minute >= start && minute < end;
    // For 22:00 to 06:00 (1320 to 360), minute 1380 passes the first test, 359 the second, and 360
    // neither.
    return minute >= start || minute < end;  // across midnight
}

int expected_intensity(int tenths, double distance_km) {
    // Going from XII downwards makes the first level that reaches the place the largest one.
    for (int level = kHighestIntensity; level >= 1; --level) {
        const double radius = intensity_radius(level, tenths);
        // Without the first test, a quake at distance 0 would match a level whose radius is 0.
        if (radius > 0.0 && radius >= distance_km) return level;
    }
    return 0;
}

std::string roman_numeral(int value) {
    static const char* const kNumerals[kHighestIntensity] = {
        "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
    if (value < 1 || value > kHighestIntensity) return std::string();
    return kNumerals[value - 1];
}

AlarmDecision decide_alarm(const AlarmRules& rules, const AlarmQuake& quake,
                           const MagnitudeRule& magnitude_rule, int local_minute_of_day) {
    AlarmDecision d;
    // A ground-motion point is treated here as having no magnitude: it still gets a distance and
    // bearing, but no intensity, and it can be neither felt nor near.
    const bool has_magnitude = !quake.ground_motion && magnitude_known(quake.magnitude);
    if (rules.home && position_known(quake.latitude, quake.longitude)) {
        const HomePlace& home = *rules.home;
        HomeDistance h;
        h.km = great_circle_distance_m(home.latitude, home.longitude, quake.latitude,
                                       quake.longitude) *
               0.001;
        h.bearing_deg = bearing_from_home(home, quake.latitude, quake.longitude);
        if (has_magnitude)
            h.intensity = expected_intensity(record_magnitude(quake.magnitude), h.km);
        d.from_home = h;
    }
    if (d.from_home && has_magnitude) {
        // Intensity 0 means none expected, so it never makes a quake felt. A quake that misses the
        // felt level can still be near: with felt 5 and near 4.0 within 50 km, M 4.6 at 37 km with
        // intensity 4 is near.
        if (rules.felt_intensity && d.from_home->intensity > 0 &&
            d.from_home->intensity >= *rules.felt_intensity) {
            d.level = AlarmLevel::felt;
        } else if (rules.near && quake.magnitude >= rules.near->magnitude &&
                   d.from_home->km <= rules.near->distance_km) {
            d.level = AlarmLevel::near;
        }
    }
    // Also reached when a home is set but neither of its rules held, so a distant large quake
    // still raises the alarm.
    if (d.level == AlarmLevel::none) {
        const bool holds = quake.ground_motion
                               ? magnitude_rule.ground_motion_alarm
                               : (magnitude_known(quake.magnitude) ? quake.magnitude : 0.0) >=
                                     magnitude_rule.alarm_magnitude;
        if (holds) d.level = AlarmLevel::elsewhere;
    }
    if (d.level != AlarmLevel::none) {
        // Quiet hours leave the level as it is and clear only `sounds`; the alarm still starts,
        // and alarm_pattern turns its tones into rests.
        const bool quiet = rules.quiet && in_quiet_hours(*rules.quiet, local_minute_of_day);
        d.sounds = d.level == AlarmLevel::felt || !quiet;
    }
    return d;
}

std::string alarm_why_text(const AlarmDecision& decision, const AlarmRules& rules, double magnitude,
                           std::string_view note, int distance_unit) {
    // Collecting the known facts first lets the separators depend on position alone, so a missing
    // part leaves no stray comma.
    std::vector<std::string> facts;
    if (magnitude_known(magnitude)) facts.push_back("M " + fixed(magnitude, 1));
    // The distance comes from the decision but the name from the rules, so both must be present.
    if (decision.from_home && rules.home) {
        const HomeDistance& h = *decision.from_home;
        const char* unit = nullptr;
        const double distance = distance_in_unit(h.km * 1000.0, distance_unit, &unit);
        const std::string& name = rules.home->name;
        facts.push_back(fixed(distance, 0) + " " + unit + " " + compass_name(h.bearing_deg) +
                        " of " + (name.empty() ? std::string("home") : name));
        if (h.intensity > 0) facts.push_back("MM " + roman_numeral(h.intensity));
    }
    std::string text = alarm_level_name(decision.level);
    text += ':';
    for (size_t i = 0; i < facts.size(); ++i) text += (i == 0 ? " " : ", ") + facts[i];
    if (!note.empty()) {
        // With no facts the note follows the colon directly, as in "elsewhere: 12 miles SW of
        // Trona".
        text += facts.empty() ? " " : "; ";
        text += note;
    }
    return text;
}

EnvironmentVariables alarm_command_environment(const AlarmDecision& decision,
                                               const QuakeEvent& event, std::string_view note) {
    std::string time;
    if (event.gmt_known()) {
        char t[64];
        // The year counts from 1900 and the month from 0: year 124, month 0, day 5 is written
        // 2024-01-05.
        std::snprintf(t, sizeof t, "%04d-%02d-%02dT%02d:%02d:%02dZ", event.gmt.year + 1900,
                      event.gmt.month + 1, event.gmt.day, event.gmt.hour, event.gmt.minute,
                      event.gmt.second);
        time = t;
    }
    const bool positioned = position_known(event.latitude, event.longitude);
    std::string distance, intensity;
    if (decision.from_home) {
        distance = fixed(decision.from_home->km, 1);
        if (decision.from_home->intensity > 0)
            intensity = std::to_string(decision.from_home->intensity);
    }
    // The network code sits behind the eight bytes of the event number but is written first:
    // number "1234" and code "ci" give "ci1234".
    std::string id(trimmed(event.id + 8, 2));
    id += trimmed(event.id, 8);
    // Unknown values are passed as empty strings, not left out, so the list keeps its names and
    // order. A ground-motion point's size is not passed as a magnitude.
    return {
        {"KESTRA_LEVEL", alarm_level_word(decision.level)},
        {"KESTRA_TIME", time},
        {"KESTRA_LATITUDE", positioned ? fixed(event.latitude, 4) : std::string()},
        {"KESTRA_LONGITUDE", positioned ? fixed(event.longitude, 4) : std::string()},
        {"KESTRA_DEPTH_KM", event.depth > -99.95 ? fixed(event.depth, 1) : std::string()},
        {"KESTRA_MAGNITUDE", event.kind != 'G' && magnitude_known(event.magnitude)
                                 ? fixed(event.magnitude, 1)
                                 : std::string()},
        {"KESTRA_PLACE", cp437_to_utf8(note)},
        {"KESTRA_DISTANCE_KM", distance},
        {"KESTRA_INTENSITY", intensity},
        {"KESTRA_EVENT", id},
    };
}

}  // namespace kestra
