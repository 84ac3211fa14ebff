#include "app/start_monitor.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/desktop.h"
#include "core/archive.h"
#include "core/breaks.h"
#include "core/command_line.h"
#include "core/exit_steps.h"
#include "core/list_file.h"
#include "core/program_info.h"
#include "core/quake_list.h"
#include "pager/link.h"
#include "platform/clock.h"
#include "platform/read_only_file.h"
#include "ui/alarm.h"
#include "ui/clock.h"
#include "ui/command_options.h"
#include "ui/config.h"
#include "ui/kept_settings.h"
#include "ui/main_loop.h"
#include "ui/menus.h"
#include "ui/monitor.h"
#include "ui/screen.h"
#include "ui/video.h"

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

// The configuration and the data file, named on the command line or by
// default: a name that holds anything but a regular file (a folder, a named
// pipe, a device) is refused as a command-line error, before a pipe or a
// device can hold the start-up or feed it endless text.
void check_named_files(const Monitor& m) {
    const std::string& ini = configuration_file_name(m);
    const std::string& data = m.data.data_file_name();
    std::string message;
    if (const std::string why = not_a_regular_file(ini); !why.empty())
        message = ini_file_error(ini, why);
    else if (const std::string reason = not_a_regular_file(data); !reason.empty())
        message = list_file_error(data, reason);
    if (message.empty()) return;
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
    exit_program(2);
}

// The list registers the release of its memory as an exit step itself.
void load_list(Monitor& m) {
    if (load_quake_list(m.list, m.data) == kQuakeListNoMemory)
        exit_program(kQuakeListNoMemoryStatus);
}

// An open pull-down keeps the screen under it; closing it gives that back.
void release_menu_save_area(void* monitor) {
    Monitor& m = *static_cast<Monitor*>(monitor);
    if (open_menu_number(m) != 0) open_menu(m, 0);
}

}  // namespace

void start_monitor(int argc, char** argv) {
    // The one monitor of the program: the program ends through the exit
    // steps, never by leaving this function, so it lives here to the end.
    Monitor m;
    m.take_pager_messages();
    if (std::getenv("KESTRA_TRACE_EXIT_STEPS")) set_exit_step_trace(true);
    // The desktop's own settings (a headless key script, a start time for
    // the clock) are checked before anything else starts.
    read_desktop_environment();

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
    parse_monitor_command_line(m, argc, argv);
    check_named_files(m);
    end_if_terminated();

    // 6. Pager port (with its question when the port does not open).
    open_pager_port();
    end_if_terminated();

    // 7. Configuration file, then the user's kept settings, which win over
    //    it (but not over the command line).
    read_configuration(m, std::cout, std::cerr);
    end_if_terminated();
    apply_kept_settings(m, argc, argv, std::cout, std::cerr);

    // 8. Clock start-up: the data-file size check with the current local
    //    month (it may archive the data file).  The day of the week and
    //    the blanker timer come here with the clock.
    clock_start(m);
    end_if_terminated();

    // 9. Quake list allocation and loading of the list data file.
    load_list(m);
    end_if_terminated();

    // 10. Take-over of the characters waiting in the resident buffer.
    take_over_resident_buffer();
    end_if_terminated();

    // 11. Video mode: the window (or the headless screen), and its
    //     restoration at exit.  No window ends the program with status 7.
    start_desktop_video(m.map.kit);
    apply_kept_window(m);

    // 12. Screen layout and the first map view (status 4 on an invalid view).
    compute_layout(m);

    // 13. The first full drawing.
    redraw_screen(m);

    // 14. The pull-down menu save area is given back at exit.
    register_exit_step("release_menu_save_area", release_menu_save_area, &m);

    // 15. The main loop; a confirmed Quit ends the program with status 0.
    run_main_loop(m);
    exit_program(0);
}

}  // namespace kestra
