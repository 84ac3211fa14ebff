/*
 * Blanks the screen once its deadline has passed and shows scattered dots and a wandering message
 * until input or a break ends it. blanker_check enters run_blanker, which clears the screen,
 * repeats blanker_animation_step and finally redraws the monitor. m.blanker.deadline has two uses:
 * before blanking it is the time to blank, during it the time of the message's next move. Places
 * and colours are drawn from m.random through random_upto.
 */
#include "ui/blanker.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "core/breaks.h"
#include "map/map.h"
#include "pager/link.h"
#include "pager/pager_status.h"
#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "ui/clock.h"
#include "ui/list_window.h"
#include "ui/message_box.h"
#include "ui/monitor.h"
#include "ui/screen.h"

namespace kestra {

namespace {
constexpr std::string_view kLine1 = "Press any key to";
constexpr std::string_view kLine2 = "restore KESTRA";
constexpr int kTextMoveSeconds = 13;

// The two lines at a 0-based cell, the second one column further in.
void write_message(Monitor& m, int row, int column, int colour) {
    const auto attribute = static_cast<uint8_t>(colour | 0x80);
    put_cell_text(m, row + 1, column + 1, kLine1, attribute);
    put_cell_text(m, row + 2, column + 2, kLine2, attribute);
}

void run_blanker(Monitor& m) {
    check_inactive_pager();
    remove_cursor_bar(m);
    highlight_selected(m, false);
    const TextMetrics& tm = text_metrics();
    Painter& p = screen_painter();
    p.reset_viewport();
    p.set_write_mode(WriteMode::replace);
    p.set_solid_fill();
    p.set_colour(3);
    p.rectangle(Fill::filled, 0, 0, tm.width - 1, tm.height - 1);

    m.blanker.running = true;
    // Colour 0 tells the first animation step that there is no old message to take away.
    m.blanker.message_colour = 0;
    // The result is dropped: the call is made for its effect on the generator, which restarts when
    // the argument is negative.
    random_upto(m.random, -static_cast<int16_t>(static_cast<uint16_t>(now_ms() & 0xFFFF)));

    while (m.blanker.blanked) {
        blanker_animation_step(m);
        daily_check(m);
        end_if_terminated();
        // A key or a click brings the screen back (and is not acted on).
        if (input_waiting() || poll_pager(1) != 0 || break_status() != 0) {
            // A break ends the program in the main loop's next pass.
            m.blanker.blanked = false;
        } else {
            screen_present_changes();
            idle_wait(m.blanker.step_ms);
        }
    }
    m.blanker.running = false;
    redraw_screen(m);
    restart_blank_delay(m);
    // Coming after the redraw, this also drops keys typed while it ran.
    discard_keys();
}
}  // namespace

bool set_blank_delay_minutes(Monitor& m, int64_t minutes) {
    // 1080 minutes are 64800 seconds, which still fits the 16-bit field (65535 at most).
    if (minutes < 0 || minutes > 1080) return false;
    m.blanker_settings.delay_seconds = static_cast<uint16_t>(minutes * 60);
    return true;
}
uint16_t blank_delay(const Monitor& m) {
    return m.blanker_settings.delay_seconds;
}

// Grows with the square root of the screen's area: 640 by 480 gives 554.3 / 8 * 10, cut to 692.
// Widening to double first keeps the product from overflowing an int.
int blanker_dot_count(int width, int height) {
    return static_cast<int>(std::sqrt(static_cast<double>(width) * height) / 8.0 * 10.0);
}

void blanker_check(Monitor& m, int64_t t) {
    if (!screen_is_open() || t <= m.blanker.deadline) return;
    m.blanker.blanked = true;
    // With a message box open the flag is set, but the blanking loop is not entered from here.
    if (message_box_open(m)) return;
    run_blanker(m);
}

void blanker_animation_step(Monitor& m) {
    const TextMetrics& tm = text_metrics();
    const int colours = screen_surface().colours;
    const int64_t now = now_seconds();
    if (now > m.blanker.deadline) {
        // Writing the old message a second time, at the same cell and in the same colour, removes
        // it; this must happen before the new place is stored.
        if (m.blanker.message_colour != 0)
            write_message(m, m.blanker.message_row, m.blanker.message_column,
                          m.blanker.message_colour);
        m.blanker.message_row = random_upto(m.random, tm.rows - 3);
        // random_upto includes its limit: with 80 columns the cell is at most 64, and the 16
        // characters of the first line end in the last column.
        m.blanker.message_column = random_upto(m.random, tm.columns - 16);
        // Gives 1 to colours - 1, leaving out 0, which stands for no message.
        m.blanker.message_colour = random_upto(m.random, colours - 2) + 1;
        write_message(m, m.blanker.message_row, m.blanker.message_column, m.blanker.message_colour);
        m.blanker.deadline = now + kTextMoveSeconds;
    }
    const int box_left = m.blanker.message_column * tm.cell_width;
    const int box_right = (m.blanker.message_column + 16) * tm.cell_width;
    const int box_top = m.blanker.message_row * tm.cell_height;
    const int box_bottom = (m.blanker.message_row + 2) * tm.cell_height;
    Painter& p = screen_painter();
    PainterStateSaver saved(p);
    p.reset_viewport();
    p.set_write_mode(WriteMode::replace);
    // This is the colour run_blanker filled the screen with, so these dots erase earlier ones,
    // while each step adds a single dot of random colour at the end.
    p.set_colour(3);
    const int dots = blanker_dot_count(tm.width, tm.height);
    for (int i = 0; i < dots; ++i) {
        const int x = random_upto(m.random, tm.width - 1);
        const int y = random_upto(m.random, tm.height - 1);
        // Pixels in the message's box are skipped, as erasing there would eat into the letters.
        if (x >= box_left && x < box_right && y >= box_top && y < box_bottom) continue;
        p.set_pixel(x, y);
    }
    const int x = random_upto(m.random, tm.width - 1);
    const int y = random_upto(m.random, tm.height - 1);
    p.set_colour(random_upto(m.random, colours - 1));
    p.set_pixel(x, y);
}

void runtime_srand(RandomState& random, uint32_t seed) {
    random.seed = seed;
}
int runtime_rand(RandomState& random) {
    // The unsigned product wraps modulo 2^32, which the generator relies on; bits 16 to 30 give a
    // result of 0 to 32767.
    random.seed = random.seed * 214013u + 2531011u;
    return static_cast<int>((random.seed >> 16) & 0x7FFF);
}

// Returns 0 to n, both included, or 0 to |n| after a restart. A first call restarts too, seeded by
// its own argument, so equal arguments then give equal sequences.
int random_upto(RandomState& random, int n) {
    int64_t range = n;
    if (n < 0 || random.first_use) {
        random.first_use = false;
        runtime_srand(random, static_cast<uint16_t>(n));
        range = std::llabs(static_cast<long long>(n));
        for (int i = 0; i < 97; ++i) runtime_rand(random);
        for (uint16_t& entry : random.table) entry = static_cast<uint16_t>(runtime_rand(random));
        random.last = runtime_rand(random);
    }
    // The last number picks the table entry to hand out, which a fresh one replaces, so numbers
    // leave in shuffled order. A last value of 16384 picks entry 11; the index stays within 0 to
    // 22.
    const int j = (23 * random.last) / 32768;
    random.last = random.table[j];
    random.table[j] = static_cast<uint16_t>(runtime_rand(random));
    // Scales to the range in 64 bits: for n = 9, a drawn 16384 gives 10 * 16384 / 32768 = 5.
    return static_cast<int>(((range + 1) * random.last) / 32768);
}

}  // namespace kestra
