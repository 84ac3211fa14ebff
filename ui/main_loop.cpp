#include "ui/main_loop.h"

#include "core/breaks.h"
#include "core/exit_steps.h"
#include "core/quake_list.h"
#include "map/map.h"
#include "pager/link.h"
#include "pager/pager_status.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "ui/alarm.h"
#include "ui/alarm_notice.h"
#include "ui/clock.h"
#include "ui/list_window.h"
#include "ui/menus.h"
#include "ui/message_box.h"
#include "ui/options_dialog.h"

namespace kestra {

namespace {

struct MainLoopState {
    MainLoopSettings settings;
    bool running = true;
    int64_t idle_waits = 0;
};
MainLoopState g_state;

bool yes(int key) {
    return key == 'y' || key == 'Y';
}

bool has_selection() {
    const QuakeList& list = quake_list();
    return quake_list_allocated() && list.count > 0 && list.selection >= 0 &&
           list.selection < list.count;
}

}  // namespace

MainLoopSettings& main_loop_settings() {
    return g_state.settings;
}
void reset_main_loop_settings() {
    g_state = MainLoopState{};
}

void set_edit_allowed(bool on) {
    g_state.settings.edit_allowed = on;
}
bool edit_allowed() {
    return g_state.settings.edit_allowed;
}
void set_quit_allowed(bool on) {
    g_state.settings.quit_allowed = on;
}
bool quit_allowed() {
    return g_state.settings.quit_allowed;
}

bool main_loop_running() {
    return g_state.running;
}
void set_main_loop_running(bool on) {
    g_state.running = on;
}
int64_t main_loop_idle_waits() {
    return g_state.idle_waits;
}

void quit_command() {
    if (quit_allowed()) {
        if (yes(ask_question(3, 38, kQuitQuestion, 20))) g_state.running = false;
    } else {
        show_message_box(3, 30, kQuitDisabled, 5);
    }
}

void delete_selected_command() {
    if (quake_list_allocated() && list_count() > 0 && edit_allowed()) {
        // Messages taken in under the question may move the selection to a
        // new quake: the one deleted is the one asked about.
        const EventKey asked = event_key(list_record(quake_list().selection));
        if (yes(ask_question(3, 46, kDeleteQuestion, 30))) {
            const int index = find_event(asked);
            if (index >= 0) delete_event(index);
        }
    } else {
        sound_signal(kSignalError);
    }
}

void zoom_command(bool in) {
    bool done = false;
    if (has_selection()) {
        const QuakeRecord& r = list_record(quake_list().selection);
        done = in ? zoom_in(r.latitude, r.longitude) : zoom_out(r.latitude, r.longitude);
    }
    if (!done) sound_signal(kSignalError);
    discard_keys();
}

void refresh_command() {
    redraw_map();
    highlight_selected(true);
}

void dispatch_extended_key(uint8_t s) {
    const int open = open_menu_number();
    if (s == keys::kLeft && open > 1) {
        open_menu(open - 1);
        return;
    }
    if (s == keys::kRight && open > 0) {
        open_menu(open + 1);
        return;
    }
    open_menu(0);
    const bool navigation_blocked = alarm_sounding();
    switch (s) {
        case keys::kDelete:
            delete_selected_command();
            break;
        case keys::kAltA:
            start_alarm();
            break;
        case keys::kAltZ:
            zoom_command(false);
            break;
        case keys::kHome:
            if (!navigation_blocked) select_index(0);
            break;
        case keys::kUp:
            if (!navigation_blocked) select_previous();
            break;
        case keys::kPageUp:
            if (!navigation_blocked) page_up();
            break;
        case keys::kEnd:
            if (!navigation_blocked) select_index(list_count() - 1);
            break;
        case keys::kDown:
            if (!navigation_blocked) select_next();
            break;
        case keys::kPageDown:
            if (!navigation_blocked) page_down();
            break;
        default:
            break;
    }
}

void dispatch_key(uint8_t c) {
    switch (c) {
        case 'z':
        case 'Z':
            open_menu(0);
            zoom_command(true);
            break;
        case 'R':
        case 'r':
            open_menu(0);
            restore_view();
            break;
        case 'F':
        case 'f':
            open_menu(0);
            refresh_command();
            break;
        case 'O':
        case 'o':
            open_menu(0);
            show_options_dialog(edit_allowed());
            break;
        case 'Q':
        case 'q':
            open_menu(0);
            quit_command();
            break;
        case keys::kEsc:
            stop_alarm();
            open_menu(0);
            break;
        case 0:
            dispatch_extended_key(read_key());
            break;
        default:
            menu_key(c);
            break;
    }
}

bool main_loop_pass() {
    end_if_terminated();
    clock_tick();
    // A message draws on the map and the list: an open pull-down is closed
    // first, as a message box is, so that nothing is drawn under it to be
    // covered again by the old screen when it closes.
    if (open_menu_number() != 0 && poll_pager(0) != 0) open_menu(0);
    const bool received = poll_pager(1) != 0;
    if (received) restart_blank_delay();
    alarm_step();
    keep_alarm_why(alarm_notice());
    if (break_status() != 0) exit_program(kBreakStatus);
    check_inactive_pager();
    if (!key_waiting()) {
        // Nothing to do until a key, a pager character or the next second
        // (or the alarm's next step, which comes sooner).
        if (!received && poll_pager(0) == 0) {
            redraw_map_after_removals();
            ++g_state.idle_waits;
            wait_idle(alarm_ms_to_next_step());
        }
        return g_state.running;
    }
    restart_blank_delay();
    end_alarm_why(alarm_notice());
    dispatch_key(read_key());
    return g_state.running;
}

void run_main_loop() {
    g_state.running = true;
    while (main_loop_pass()) {
    }
}

}  // namespace kestra
