/*
 * Shows a boxed text in the middle of the screen and waits for a key, a click or the timeout, then
 * puts back what was under it. Both public calls run through run_message_box: a plain message
 * gives way to pager characters, while a question takes them in and redraws the screen afterwards.
 * While the box is up this loop stands in for the main loop, so it ticks the clock and watches for
 * breaks itself. wait_idle is the shared sleep between events.
 */
#include "ui/message_box.h"

#include <algorithm>

#include "core/breaks.h"
#include "core/exit_steps.h"
#include "pager/link.h"
#include "platform/clock.h"
#include "platform/floor_div.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/painter.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "platform/text.h"
#include "ui/alarm.h"
#include "ui/clock.h"
#include "ui/config.h"
#include "ui/monitor.h"
#include "ui/screen.h"

namespace kestra {

namespace {

// Draws the box's raised frame.
void draw_frame(Painter& p, int x1, int y1, int x2, int y2) {
    p.set_colour(11);
    p.move_to(x1, y2);
    p.line_to(x1, y1);
    p.line_to(x2, y1);
    p.line_to(x2, y1 + 1);
    p.line_to(x1 + 1, y1 + 1);
    p.line_to(x1 + 1, y2 - 1);
    p.set_colour(3);
    // Goes on from (x1 + 1, y2 - 1), where the last line in colour 11 ended; the change of colour
    // leaves the pen in place.
    p.line_to(x2 - 1, y2 - 1);
    p.line_to(x2 - 1, y1 + 1);
    p.move_to(x2, y1);
    p.line_to(x2, y2);
    p.line_to(x1, y2);
}

}  // namespace

bool message_box_open(const Monitor& m) {
    return m.message_box_open;
}
bool question_open(const Monitor& m) {
    return m.question_open;
}
bool screen_drawing_held(const Monitor& m) {
    // A plain message does not count, because its loop ends before a pager character is taken in.
    return screen_blanked(m) || m.question_open;
}

void wait_idle(Monitor& m, int64_t max_ms) {
    // Shown before the sleep, or the latest drawing would stay unseen until the wait is over.
    screen_present_changes();
    int64_t ms = clock_ms_to_next_tick(m);
    // A negative max_ms sets no limit. With the tick 400 ms away and max_ms 55 the wait is 55; a
    // result of 0 becomes 1.
    if (max_ms >= 0) ms = std::min(ms, max_ms);
    idle_wait(std::clamp<int64_t>(ms, 1, 1000));
}

namespace {

// Returns the key's byte, 1 for a click or an extended key, and 0 when no answer came: timeout,
// blanked screen, pager character, or a box that could not open.
int run_message_box(Monitor& m, int rows, int columns, const char* text, int64_t timeout_seconds,
                    bool question) {
    if (!screen_is_open() || m.message_box_open) return 0;
    const ScreenLayout& l = screen_layout(m);
    const int r0 = floor_div(l.rows - rows, 2), c0 = floor_div(l.columns - columns, 2);
    const int cw = l.cell_width, ch = l.cell_height;
    // One cell of margin at the sides, half a cell above and below. A box of 3 by 38 on 30 rows by
    // 80 columns, cells 8 by 16, has r0 13 and c0 21, so x runs from 160 to 480 and y from 200 to
    // 264.
    const int x1 = (c0 - 1) * cw, x2 = x1 + (columns + 2) * cw;
    const int y1 = r0 * ch - ch / 2, y2 = y1 + (rows + 1) * ch;
    Painter& p = screen_painter();
    Image under;
    {
        PainterStateSaver saver(p);
        p.reset_viewport();
        under = p.get_image(x1, y1, x2, y2);
    }
    if (under.pixels.empty()) {
        sound_signal(kSignalError);
        return 0;
    }
    m.message_box_open = true;
    const TextWindowRect saved_window = text_window();
    const int saved_colour = text_colour();
    {
        PainterStateSaver saver(p);
        p.reset_viewport();
        p.set_write_mode(WriteMode::replace);
        p.set_line_style(0xFFFF);
        p.set_solid_fill();
        p.set_colour(0);
        p.rectangle(Fill::filled, x1, y1, x2, y2);
        draw_frame(p, x1, y1, x2, y2);
    }
    set_text_window(r0 + 1, c0 + 1, r0 + rows, c0 + columns);
    set_text_colour(screen_colour(m, kColorHeadings));
    // Keys typed before the box appeared must not answer it.
    discard_keys();
    set_text_position(1, 1);
    out_text(text ? text : "");

    const int64_t deadline = now_seconds() + timeout_seconds;
    int key = 0;
    bool broke = false;
    bool took_messages = false;
    // From here screen_drawing_held is true for a question, until the loop ends.
    m.question_open = question;
    while (now_seconds() < deadline) {
        end_if_terminated();
        if (broke) break;
        if (poll_pager(0) != 0) {
            // The character is left waiting for the main loop to take.
            if (!question) break;
            // Taken in under the question; a key typed meanwhile is
            // looked at before the next message.
            if (poll_pager(1) != 0) restart_blank_delay(m);
            took_messages = true;
        }
        if (input_waiting()) {
            // A click closes the box as a key that answers nothing does
            // (1); the wheel and drags pass over it.
            if (MouseAction action; read_mouse_action(action)) {
                if (action.kind != MouseAction::Kind::click) continue;
                restart_blank_delay(m);
                key = 1;
                break;
            }
            restart_blank_delay(m);
            key = read_key();
            if (key == 0) {
                // An extended key is a 0 and then a scan code; the second byte is taken too, or it
                // would be read later as a key of its own.
                read_key();
                key = 1;
            }
            break;
        }
        clock_tick(m);
        // A message taken in may sound the alarm: it goes on under a
        // question as under the main loop.
        if (question) alarm_step(m);
        // Only noted here, so that the screen is restored before the program ends.
        if (break_status() != 0) broke = true;
        if (screen_blanked(m)) break;
        if (!broke && poll_pager(0) == 0) {
            int64_t most = (deadline - now_seconds()) * 1000;
            if (question && alarm_ms_to_next_step(m) >= 0)
                most = std::min(most, alarm_ms_to_next_step(m));
            wait_idle(m, most);
        }
    }
    m.question_open = false;

    {
        PainterStateSaver saver(p);
        p.reset_viewport();
        p.put_image(x1, y1, under);
    }
    set_text_window(saved_window.top, saved_window.left, saved_window.bottom, saved_window.right);
    set_text_colour(saved_colour);
    m.message_box_open = false;
    if (broke) exit_program(3);
    // What the messages taken in would have drawn.
    if (took_messages && !screen_blanked(m)) redraw_screen(m);
    return key;
}

}  // namespace

int show_message_box(Monitor& m, int rows, int columns, const char* text, int64_t timeout_seconds) {
    return run_message_box(m, rows, columns, text, timeout_seconds, false);
}

// The list may change before this returns, so callers keep the quake's event key, not its index.
int ask_question(Monitor& m, int rows, int columns, const char* text, int64_t timeout_seconds) {
    return run_message_box(m, rows, columns, text, timeout_seconds, true);
}

}  // namespace kestra
