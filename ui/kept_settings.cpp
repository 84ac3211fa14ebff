#include "ui/kept_settings.h"

#include <cctype>
#include <ostream>
#include <set>
#include <string>

#include "core/command_line.h"
#include "map/circles.h"
#include "map/graticule.h"
#include "map/ground_motion.h"
#include "platform/screen.h"
#include "ui/alarm.h"
#include "ui/alarm_section.h"
#include "ui/message_box.h"
#include "ui/monitor.h"
#include "ui/options_dialog.h"
#include "ui/screen.h"

namespace kestra {

namespace {

// How long the box that tells of a failed save stays at most.
constexpr int kSaveFailureSeconds = 10;

// The options the command line gave, by kind (its arguments read again,
// nothing applied).
std::set<OptionKind> given_options(int argc, const char* const* argv) {
    std::set<OptionKind> kinds;
    for (int i = 1; i < argc; ++i) {
        CommandLineOption option;
        bool took_next = false;
        if (!decode_option(argv[i], i + 1 < argc ? argv[i + 1] : nullptr, option, took_next))
            break;  // the command line ended the program here already
        kinds.insert(option.kind);
        if (took_next) ++i;
    }
    return kinds;
}

// The [alarm] lines other than the dialog's two go to the alarm's reader,
// which warns of a refused one as KESTRA.INI's reader does.
void read_alarm_lines(Monitor& m, const SettingsParse& p, std::ostream& screen) {
    if (!p.alarm_section) return;
    start_alarm_section(m.alarm_notice.rules);
    for (const SettingsLine& line : p.alarm_lines) {
        const AlarmEntryResult r = read_alarm_entry(line.text, m.alarm_notice.rules);
        if (!r.accepted)
            screen << "Warning: \"" << m.kept.path << "\" line " << line.line << ": " << r.refusal
                   << ".\n";
    }
}

}  // namespace

void apply_kept_settings(Monitor& m, int argc, const char* const* argv, std::ostream& screen,
                         std::ostream& errors) {
    m.kept = KeptSettings{};
    m.kept.path = user_settings_path();
    if (m.kept.path.empty()) return;
    SettingsParse p;
    std::string message;
    if (!read_user_settings(m.kept.path, p, message)) {
        errors << "Warning: " << message << "\n";
        errors.flush();
        return;
    }
    const UserSettings& v = p.values;
    const std::set<OptionKind> given = given_options(argc, argv);
    auto from_command_line = [&](OptionKind k) { return given.count(k) != 0; };
    if (v.alarm_enabled && !from_command_line(OptionKind::alarm_off))
        set_alarm_enabled(m, *v.alarm_enabled);
    if (v.alarm_magnitude && !from_command_line(OptionKind::alarm_magnitude))
        set_alarm_magnitude(m, *v.alarm_magnitude);
    if (v.time_zone_local) set_time_zone_local(m, *v.time_zone_local);
    if (v.acceleration_level) set_acceleration_level(m.map.levels, *v.acceleration_level);
    if (v.velocity_level) set_velocity_level(m.map.levels, *v.velocity_level);
    if (v.intensity_level) set_intensity_level(m.map.levels, *v.intensity_level);
    if (v.minimum_magnitude && !from_command_line(OptionKind::minimum_magnitude))
        m.list.set_minimum_magnitude(*v.minimum_magnitude);
    if (v.history_days && !from_command_line(OptionKind::history_length))
        m.list.set_history_length(*v.history_days);
    if (v.distance_unit && !from_command_line(OptionKind::distance_km))
        set_distance_unit(m.map.graticule, *v.distance_unit);
    if (v.circle_radius) set_circle_radius(m.map.circles, *v.circle_radius);
    // The spacing first: one too small turns the graticule off, as in the
    // dialog.
    if (v.graticule_interval) set_graticule_interval(m.map.graticule, *v.graticule_interval);
    if (v.graticule_shown) set_graticule_shown(m.map.graticule, *v.graticule_shown);
    // Before the screen is laid out and the list is loaded: the layout takes
    // the legend's height, the load the two filters.
    if (v.legend_shown) m.panel.legend_shown = *v.legend_shown;
    if (v.overlay_shown) m.map.overlay_shown = *v.overlay_shown;
    if (v.earthquakes_shown) m.list.set_earthquakes_shown(*v.earthquakes_shown);
    if (v.ground_motions_shown) m.list.set_ground_motions_shown(*v.ground_motions_shown);
    if (v.full_screen) m.kept.full_screen = *v.full_screen;
    read_alarm_lines(m, p, screen);
}

void apply_kept_window(Monitor& m) {
    if (m.kept.full_screen && !set_screen_full_screen(true)) m.kept.full_screen = false;
}

UserSettings current_user_settings(const Monitor& m) {
    UserSettings v;
    v.alarm_enabled = alarm_enabled(m);
    v.alarm_magnitude = alarm_magnitude(m);
    v.time_zone_local = time_zone_local(m);
    v.acceleration_level = m.map.levels.acceleration;
    v.velocity_level = m.map.levels.velocity;
    v.intensity_level = m.map.levels.intensity;
    v.minimum_magnitude = m.list.settings().minimum_magnitude;
    v.history_days = m.list.settings().history_days;
    v.distance_unit = distance_unit_name(m.map.graticule, nullptr);
    v.circle_radius = m.map.circles.radius;
    v.graticule_shown = m.map.graticule.shown;
    v.graticule_interval = m.map.graticule.interval;
    v.legend_shown = legend_shown(m);
    v.overlay_shown = m.map.overlay_shown;
    v.earthquakes_shown = m.list.earthquakes_shown();
    v.ground_motions_shown = m.list.ground_motions_shown();
    v.full_screen = m.kept.full_screen;
    return v;
}

void save_kept_settings(Monitor& m) {
    if (m.kept.path.empty()) return;
    std::string message;
    if (write_user_settings(m.kept.path, current_user_settings(m), message)) {
        m.kept.last_failure.clear();
        return;
    }
    if (message == m.kept.last_failure) return;
    m.kept.last_failure = message;
    // The file's name on a line of its own, the reason on the next; a name
    // too long for the screen is cut at the box's right edge.
    std::string text = "\n " + message;
    text[2] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[2])));
    const size_t colon = text.find("\": ");
    if (colon != std::string::npos) text.replace(colon, 3, "\":\n ");
    show_message_box(m, 3, screen_layout(m).columns - 4, text.c_str(), kSaveFailureSeconds);
}

void keep_full_screen(Monitor& m) {
    if (!screen_is_open()) return;
    const bool now = screen_full_screen();
    if (now == m.kept.full_screen) return;
    m.kept.full_screen = now;
    save_kept_settings(m);
}

}  // namespace kestra
