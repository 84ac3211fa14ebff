#include "ui/main_loop.h"

#include <algorithm>
#include <string>

#include "core/breaks.h"
#include "core/exit_steps.h"
#include "core/quake_list.h"
#include "map/map.h"
#include "pager/link.h"
#include "pager/pager_status.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "ui/alarm.h"
#include "ui/alarm_notice.h"
#include "ui/clock.h"
#include "ui/kept_settings.h"
#include "ui/keys_help.h"
#include "ui/list_window.h"
#include "ui/menus.h"
#include "ui/message_box.h"
#include "ui/monitor.h"
#include "ui/mouse.h"
#include "ui/options_dialog.h"
#include "ui/screen.h"

namespace kestra {

namespace {

bool yes(int key) {
    return key == 'y' || key == 'Y';
}

// The menu that Alt with the scan code opens, or none.
int alt_menu(uint8_t scan) {
    for (const char letter : {'e', 'v', 't', 'h'})
        if (scan == keys::alt_letter_scan(letter)) return menu_of_letter(letter);
    return kMenuNone;
}

// Where the screenshot key's picture went, or why it did not, on the note
// row (as the alarm's reason is): no key is taken and nothing waits.  A
// name too long for the row shows its end, where the file's own name is.
void tell_screenshot(Monitor& m, const ScreenshotNotice& n) {
    const std::string head =
        n.saved ? "Screenshot saved in " : "Screenshot not saved (" + n.reason + "): ";
    // The row's room, as the detail panel gives it (it cuts at the end).
    const size_t room = static_cast<size_t>(std::max(screen_layout(m).columns - 18, 0));
    std::string path = n.path;
    if (head.size() + path.size() > room && room > head.size() + 3)
        path = "..." + path.substr(path.size() - (room - head.size() - 3));
    m.loop.screenshot_told = true;
    m.loop.screenshot_told_until_ms = now_ms() + kScreenshotNoticeMs;
    set_note_row_notice(m, head + path);
}

// The screenshot's word ends after its time, or at once (`now`) at a key or
// a click; the alarm's reason, while it stands, comes back.
void end_screenshot_notice(Monitor& m, bool now) {
    if (!m.loop.screenshot_told || (!now && now_ms() < m.loop.screenshot_told_until_ms)) return;
    m.loop.screenshot_told = false;
    set_note_row_notice(m, m.alarm_notice.why);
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
    // Alt with a menu bar letter acts as the bare letter on the menu bar:
    // E, V, T and H open their menus (whichever is open), O and Q act.
    if (const int menu = alt_menu(s); menu != kMenuNone) {
        open_menu(m, menu);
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
        case keys::kF1:
            show_keys_help(m);
            break;
        default:
            if (s == keys::alt_letter_scan('o'))
                dispatch_key(m, 'O');
            else if (s == keys::alt_letter_scan('q'))
                dispatch_key(m, 'Q');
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
    // The window's own keys (handled while its events are read): a
    // screenshot told of at once, full screen kept.
    const bool input = input_waiting();
    end_screenshot_notice(m, false);
    ScreenshotNotice shot;
    const bool shot_told = take_screenshot_notice(shot);
    if (shot_told) tell_screenshot(m, shot);
    keep_full_screen(m);
    if (!input) {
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
    // (Not a key that came with the screenshot key: the word would only
    // flash.)
    if (!shot_told) end_screenshot_notice(m, true);
    if (MouseAction action; read_mouse_action(action))
        dispatch_mouse(m, action);
    else
        dispatch_key(m, read_key());
    return m.loop.running;
}

void run_main_loop(Monitor& m) {
    m.loop.running = true;
    while (main_loop_pass(m)) {
    }
}

}  // namespace kestra
