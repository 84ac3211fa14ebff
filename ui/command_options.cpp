/*
 * Routes command-line options to the setters that own the settings. The two entry points at the
 * end wrap the monitor in a MonitorOptions, bundle it with pointers to the list settings, data and
 * archive, and hand the bundle to the core's command-line functions. Options of the higher layers
 * come back through MonitorOptions::apply into the switch of apply_command_option, whose result
 * tells whether the option was accepted.
 */
#include "ui/command_options.h"

#include "map/graticule.h"
#include "map/map.h"
#include "map/view.h"
#include "pager/decoders.h"
#include "pager/framing.h"
#include "pager/link.h"
#include "pager/pager_status.h"
#include "pager/record.h"
#include "pager/station_db.h"
#include "ui/alarm.h"
#include "ui/blanker.h"
#include "ui/config.h"
#include "ui/main_loop.h"
#include "ui/menus.h"
#include "ui/monitor.h"
#include "ui/video.h"

namespace kestra {

namespace {

// The options above the core go to the monitor's parts.
class MonitorOptions final : public CommandLineOptions {
  public:
    explicit MonitorOptions(Monitor& m) : m_(m) {}
    bool apply(const CommandLineOption& option) override {
        return apply_command_option(m_, option);
    }
    // The path is needed twice: the monitor keeps it, and the decoder's station database gets it
    // as its program directory.
    void program_path(const std::string& path) override {
        m_.program_path = path;
        m_.decoder.stations.set_program_directory(path);
    }

  private:
    Monitor& m_;
};

// The result holds bare pointers into m and to others, so both must outlive it; the callers keep
// their MonitorOptions as a local for the whole call.
CommandLineTargets targets_of(Monitor& m, CommandLineOptions& others) {
    CommandLineTargets to;
    to.list = &m.list.settings();
    to.data = &m.data;
    to.archive = &m.archive;
    to.others = &others;
    return to;
}

}  // namespace

bool apply_command_option(Monitor& m, const CommandLineOption& option) {
    switch (option.kind) {
        case OptionKind::alarm_magnitude:
            set_alarm_magnitude(m, option.real);
            return true;
        case OptionKind::port:
            set_port_index(static_cast<int>(option.integer));
            // Without settings in the option the port index alone is enough; with them,
            // read_port_settings must return 0, its value for success.
            return !option.has_settings || read_port_settings(option.text.c_str()) == 0;
        case OptionKind::alarm_duration:
            set_alarm_duration(m, option.integer);
            return true;
        case OptionKind::configuration_file:
            set_configuration_file_name(m, option.text);
            return true;
        case OptionKind::distance_km:
            set_distance_unit(m.map.graticule, kUnitKm);
            return true;
        case OptionKind::raw_log:
            set_raw_log(true);
            return true;
        case OptionKind::edit_off:
            set_edit_allowed(m, false);
            return true;
        case OptionKind::alarm_off:
            set_alarm_enabled(m, false);
            return true;
        case OptionKind::no_pager:
            // The index -1 stands for no port at all.
            set_port_index(-1);
            return true;
        case OptionKind::menu_bar_off:
            set_menu_bar_shown(m, false);
            return true;
        case OptionKind::quit_off:
            set_quit_allowed(m, false);
            return true;
        case OptionKind::checksum_off:
            set_checksum_test(false);
            return true;
        case OptionKind::ground_motion_alarm_off:
            set_ground_motion_alarm(m.decoder_settings, false);
            return true;
        case OptionKind::silence_limit:
            set_pager_silence_limit(option.integer);
            return true;
        case OptionKind::aspect_factor:
            return set_aspect_factor(m.map.view_settings, option.real);
        case OptionKind::blank_delay:
            set_blank_delay_minutes(m, option.integer);  // other values are ignored
            return true;
        case OptionKind::video_mode: {
            int mode = static_cast<int>(option.integer);
            // The test comes first, so an unsupported mode is refused without set_video_mode being
            // called.
            return video_mode_supported(mode) && set_video_mode(mode);
        }
        // Listed so that they count as accepted; falling out of the switch would report them as
        // refused.
        case OptionKind::archiving:
        case OptionKind::history_length:
        case OptionKind::data_file:
        case OptionKind::minimum_magnitude:
            return true;  // applied by the core itself
    }
    return false;
}

CommandLineOutcome apply_monitor_command_line(Monitor& m, int argc, const char* const* argv) {
    MonitorOptions options(m);
    return apply_command_line(argc, argv, targets_of(m, options));
}

void parse_monitor_command_line(Monitor& m, int argc, const char* const* argv) {
    MonitorOptions options(m);
    parse_command_line(argc, argv, targets_of(m, options));
}

}  // namespace kestra
