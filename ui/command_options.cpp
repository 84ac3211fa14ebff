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
#include "ui/video.h"

namespace kestra {

namespace {
void take_program_path(const std::string& path) {
    program_decoder_state().stations.set_program_directory(path);
}
const CommandLineHook kHook{apply_command_option, take_program_path};
}  // namespace

bool apply_command_option(const CommandLineOption& option) {
    switch (option.kind) {
        case OptionKind::alarm_magnitude:
            set_alarm_magnitude(option.real);
            return true;
        case OptionKind::port:
            set_port_index(static_cast<int>(option.integer));
            return !option.has_settings || read_port_settings(option.text.c_str()) == 0;
        case OptionKind::alarm_duration:
            set_alarm_duration(option.integer);
            return true;
        case OptionKind::configuration_file:
            set_configuration_file_name(option.text);
            return true;
        case OptionKind::distance_km:
            set_distance_unit(kUnitKm);
            return true;
        case OptionKind::raw_log:
            set_raw_log(true);
            return true;
        case OptionKind::edit_off:
            set_edit_allowed(false);
            return true;
        case OptionKind::alarm_off:
            set_alarm_enabled(false);
            return true;
        case OptionKind::no_pager:
            set_port_index(-1);
            return true;
        case OptionKind::menu_bar_off:
            set_menu_bar_shown(false);
            return true;
        case OptionKind::quit_off:
            set_quit_allowed(false);
            return true;
        case OptionKind::checksum_off:
            set_checksum_test(false);
            return true;
        case OptionKind::ground_motion_alarm_off:
            set_ground_motion_alarm(false);
            return true;
        case OptionKind::silence_limit:
            set_pager_silence_limit(option.integer);
            return true;
        case OptionKind::aspect_factor:
            return set_aspect_factor(program_map().view_settings, option.real);
        case OptionKind::blank_delay:
            set_blank_delay_minutes(option.integer);  // other values are ignored
            return true;
        case OptionKind::video_mode: {
            int mode = static_cast<int>(option.integer);
            return video_mode_supported(mode) && set_video_mode(mode);
        }
        case OptionKind::archiving:
        case OptionKind::history_length:
        case OptionKind::data_file:
        case OptionKind::minimum_magnitude:
            return true;  // applied by the core itself
    }
    return false;
}

void register_command_options() {
    set_command_line_hook(&kHook);
}

}  // namespace kestra
