#include "app/start_monitor.h"

#include <cstdio>
#include <cstdlib>

#include "core/archive.h"
#include "core/breaks.h"
#include "core/command_line.h"
#include "core/exit_steps.h"
#include "core/program_info.h"
#include "core/quake_list.h"
#include "map/places.h"
#include "pager/decoders.h"
#include "pager/link.h"
#include "platform/clock.h"
#include "ui/alarm.h"
#include "ui/command_options.h"
#include "ui/config.h"

namespace kestra {

namespace {

// The operating-system check of the original platform has nothing to test
// here: every system this runs on is recent enough.  The step keeps its
// place and its texts.
bool operating_system_supported() {
    return true;
}

void check_operating_system() {
    if (operating_system_supported()) return;
    std::fputs("\nProgram KESTRA requires DOS version 3.0 or higher.\n", stdout);
    std::fputs("Program terminated.\n", stdout);
    exit_program(1);
}

int current_local_month() {
    BrokenDownTime now;
    if (!local_time(now_seconds(), now)) return 0;
    return now.month;
}

// What the quake list asks of the screen side that exists so far.
int list_age_colour(void*, int32_t age_days) {
    return age_colour(age_days);
}
double list_alarm_magnitude(void*) {
    return alarm_magnitude();
}

void register_quake_list_hooks() {
    QuakeListHooks hooks = quake_list_hooks();
    hooks.age_colour = list_age_colour;
    hooks.alarm_magnitude = list_alarm_magnitude;
    set_quake_list_hooks(hooks);
}

// What the decoders ask of the map and the screen side that exist so far:
// the place description of a new quake and the alarm threshold.
int decoder_place_text(void*, double latitude, double longitude, char* out, size_t room) {
    return describe_location(latitude, longitude, out, room);
}
double decoder_alarm_magnitude(void*) {
    return alarm_magnitude();
}

void register_decoder_hooks() {
    DecoderHooks hooks;
    hooks.describe_location = decoder_place_text;
    hooks.alarm_magnitude = decoder_alarm_magnitude;
    set_decoder_hooks(hooks);
}

// The list registers the release of its memory as an exit step itself.
void load_list() {
    register_quake_list_hooks();
    register_decoder_hooks();
    if (load_quake_list() == kQuakeListNoMemory) exit_program(kQuakeListNoMemoryStatus);
}

}  // namespace

void start_monitor(int argc, char** argv) {
    if (std::getenv("KESTRA_TRACE_EXIT_STEPS")) set_exit_step_trace(true);

    // 1. Banner.
    std::fputs(kBanner, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);

    // 2. Operating-system check.
    check_operating_system();

    // 3. Break handlers.
    install_break_handlers();
    register_exit_step("restore_break_handlers", restore_break_handlers);
    end_if_terminated();

    // 4. Time zone.
    load_time_zone();

    // 5. Command line.
    register_command_options();
    parse_command_line(argc, argv);
    end_if_terminated();

    // 6. Pager port (with its question when the port does not open).
    open_pager_port();
    end_if_terminated();

    // 7. Configuration file.
    read_configuration();
    end_if_terminated();

    // 8. Clock start-up: the data-file size check with the current local
    //    month (it may archive the data file).  The day of the week and
    //    the blanker timer come here with the clock.
    check_data_file_size(current_local_month());
    end_if_terminated();

    // 9. Quake list allocation and loading of the list data file.
    load_list();
    end_if_terminated();

    // 10. Take-over of the characters waiting in the resident buffer.
    take_over_resident_buffer();
    end_if_terminated();

    // 11. Video mode and the saved text screen.
    // 12. Screen layout and the first map view (status 4 on an invalid view).
    // 13. The first full drawing.
    // 14. The pull-down menu save area's exit step.
    // 15. The main loop; when it returns, the program ends with status 0.
    //    Until the screen exists the monitor ends here, after start-up.
    std::fflush(stdout);
    exit_program(0);
}

}  // namespace kestra
