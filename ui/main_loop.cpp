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
#include "ui/monitor.h"
#include "ui/options_dialog.h"

namespace kestra {

namespace {

bool yes(int key) {
    return key == 'y' || key == 'Y';
}

}  // namespace

void set_edit_allowed(Monitor& m, bool on) {
    m.loop_settings.edit_allowed = on;
}
bool edit_allowed(const Monitor& m) {
    return m.loop_settings.edit_allowed;
}
void set_quit_allowed(Monitor& m, bool on) {
    m.loop_settings.quit_allowed = on;
}
bool quit_allowed(const Monitor& m) {
    return m.loop_settings.quit_allowed;
}

bool main_loop_running(const Monitor& m) {
    return m.loop.running;
}
void set_main_loop_running(Monitor& m, bool on) {
    m.loop.running = on;
}
int64_t main_loop_idle_waits(const Monitor& m) {
    return m.loop.idle_waits;
}

void quit_command(Monitor& m) {
    if (quit_allowed(m)) {
        if (yes(ask_question(m, 3, 38, kQuitQuestion, 20))) m.loop.running = false;
    } else {
        show_message_box(m, 3, 30, kQuitDisabled, 5);
    }
}

void delete_selected_command(Monitor& m) {
    if (m.list.count() > 0 && edit_allowed(m)) {
        // Messages taken in under the question may move the selection to a
        // new quake: the one deleted is the one asked about.
        const EventKey asked = event_key(m.list.record(m.window.selection));
        if (yes(ask_question(m, 3, 46, kDeleteQuestion, 30))) {
            const int index = m.list.find_event(asked);
            if (index >= 0) m.list.delete_event(index);
        }
    } else {
        sound_signal(kSignalError);
    }
}

void zoom_command(Monitor& m, bool in) {
    bool done = false;
    if (has_selection(m)) {
        const QuakeRecord& r = m.list.record(m.window.selection);
        done = in ? zoom_in(m.map, &r, r.latitude, r.longitude)
                  : zoom_out(m.map, &r, r.latitude, r.longitude);
    }
    if (!done) sound_signal(kSignalError);
    discard_keys();
}

void refresh_command(Monitor& m) {
    redraw_map(m.map);
    highlight_selected(m, true);
}

void dispatch_extended_key(Monitor& m, uint8_t s) {
    const int open = open_menu_number(m);
    if (s == keys::kLeft && open > 1) {
        open_menu(m, open - 1);
        return;
    }
    if (s == keys::kRight && open > 0) {
        open_menu(m, open + 1);
        return;
    }
    open_menu(m, 0);
    const bool navigation_blocked = alarm_sounding(m);
    switch (s) {
        case keys::kDelete:
            delete_selected_command(m);
            break;
        case keys::kAltA:
            start_alarm(m);
            break;
        case keys::kAltZ:
            zoom_command(m, false);
            break;
        case keys::kHome:
            if (!navigation_blocked) select_index(m, 0);
            break;
        case keys::kUp:
            if (!navigation_blocked) select_previous(m);
            break;
        case keys::kPageUp:
            if (!navigation_blocked) page_up(m);
            break;
        case keys::kEnd:
            if (!navigation_blocked) select_index(m, m.list.count() - 1);
            break;
        case keys::kDown:
            if (!navigation_blocked) select_next(m);
            break;
        case keys::kPageDown:
            if (!navigation_blocked) page_down(m);
            break;
        default:
            break;
    }
}

void dispatch_key(Monitor& m, uint8_t c) {
    switch (c) {
        case 'z':
        case 'Z':
            open_menu(m, 0);
            zoom_command(m, true);
            break;
        case 'R':
        case 'r':
            open_menu(m, 0);
            restore_view(m.map, selected_quake(m));
            break;
        case 'F':
        case 'f':
            open_menu(m, 0);
            refresh_command(m);
            break;
        case 'O':
        case 'o':
            open_menu(m, 0);
            show_options_dialog(m, edit_allowed(m));
            break;
        case 'Q':
        case 'q':
            open_menu(m, 0);
            quit_command(m);
            break;
        case keys::kEsc:
            stop_alarm(m);
            open_menu(m, 0);
            break;
        case 0:
            dispatch_extended_key(m, read_key());
            break;
        default:
            menu_key(m, c);
            break;
    }
}

bool main_loop_pass(Monitor& m) {
    end_if_terminated();
    clock_tick(m);
    // A message draws on the map and the list: an open pull-down is closed
    // first, as a message box is, so that nothing is drawn under it to be
    // covered again by the old screen when it closes.
    if (open_menu_number(m) != 0 && poll_pager(0) != 0) open_menu(m, 0);
    const bool received = poll_pager(1) != 0;
    if (received) restart_blank_delay(m);
    alarm_step(m);
    keep_alarm_why(m);
    if (break_status() != 0) exit_program(kBreakStatus);
    check_inactive_pager();
    if (!key_waiting()) {
        // Nothing to do until a key, a pager character or the next second
        // (or the alarm's next step, which comes sooner).
        if (!received && poll_pager(0) == 0) {
            redraw_map_after_removals(m);
            ++m.loop.idle_waits;
            wait_idle(m, alarm_ms_to_next_step(m));
        }
        return m.loop.running;
    }
    restart_blank_delay(m);
    end_alarm_why(m);
    dispatch_key(m, read_key());
    return m.loop.running;
}

void run_main_loop(Monitor& m) {
    m.loop.running = true;
    while (main_loop_pass(m)) {
    }
}

}  // namespace kestra
