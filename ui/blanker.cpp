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
#include "ui/screen.h"

namespace kestra {

namespace {
BlankerSettings g_settings;
BlankerState g_state;

constexpr std::string_view kLine1 = "Press any key to";
constexpr std::string_view kLine2 = "restore KESTRA";
constexpr int kTextMoveSeconds = 13;

struct RandomState {
    uint32_t seed = 1;  // the run-time generator's state
    uint16_t table[23] = {};
    int last = 0;
    bool first_use = true;
};
RandomState g_random;

// The two lines at a 0-based cell, the second one column further in.
void write_message(int row, int column, int colour) {
    const auto attribute = static_cast<uint8_t>(colour | 0x80);
    put_cell_text(row + 1, column + 1, kLine1, attribute);
    put_cell_text(row + 2, column + 2, kLine2, attribute);
}

void run_blanker() {
    check_inactive_pager();
    remove_cursor_bar();
    highlight_selected(false);
    const TextMetrics& m = text_metrics();
    Painter& p = screen_painter();
    p.reset_viewport();
    p.set_write_mode(WriteMode::replace);
    p.set_solid_fill();
    p.set_colour(3);
    p.rectangle(Fill::filled, 0, 0, m.width - 1, m.height - 1);

    g_state.running = true;
    g_state.message_colour = 0;
    random_upto(-static_cast<int16_t>(static_cast<uint16_t>(now_ms() & 0xFFFF)));

    while (g_state.blanked) {
        blanker_animation_step();
        daily_check();
        end_if_terminated();
        if (key_waiting() || poll_pager(1) != 0 || break_status() != 0) {
            // A break ends the program in the main loop's next pass.
            g_state.blanked = false;
        } else {
            screen_present_changes();
            idle_wait(g_state.step_ms);
        }
    }
    g_state.running = false;
    redraw_screen();
    restart_blank_delay();
    discard_keys();
}
}  // namespace

BlankerSettings& blanker_settings() {
    return g_settings;
}
void reset_blanker_settings() {
    g_settings = BlankerSettings{};
}

bool set_blank_delay_minutes(int64_t minutes) {
    if (minutes < 0 || minutes > 1080) return false;
    g_settings.delay_seconds = static_cast<uint16_t>(minutes * 60);
    return true;
}
uint16_t blank_delay() {
    return g_settings.delay_seconds;
}

BlankerState& blanker_state() {
    return g_state;
}
void reset_blanker_state() {
    g_state = BlankerState{};
}

int blanker_dot_count(int width, int height) {
    return static_cast<int>(std::sqrt(static_cast<double>(width) * height) / 8.0 * 10.0);
}

void blanker_check(int64_t t) {
    if (!screen_is_open() || t <= g_state.deadline) return;
    g_state.blanked = true;
    if (message_box_open()) return;
    run_blanker();
}

void blanker_animation_step() {
    const TextMetrics& m = text_metrics();
    const int colours = screen_surface().colours;
    const int64_t now = now_seconds();
    if (now > g_state.deadline) {
        if (g_state.message_colour != 0)
            write_message(g_state.message_row, g_state.message_column, g_state.message_colour);
        g_state.message_row = random_upto(m.rows - 3);
        g_state.message_column = random_upto(m.columns - 16);
        g_state.message_colour = random_upto(colours - 2) + 1;
        write_message(g_state.message_row, g_state.message_column, g_state.message_colour);
        g_state.deadline = now + kTextMoveSeconds;
    }
    const int box_left = g_state.message_column * m.cell_width;
    const int box_right = (g_state.message_column + 16) * m.cell_width;
    const int box_top = g_state.message_row * m.cell_height;
    const int box_bottom = (g_state.message_row + 2) * m.cell_height;
    Painter& p = screen_painter();
    PainterStateSaver saved(p);
    p.reset_viewport();
    p.set_write_mode(WriteMode::replace);
    p.set_colour(3);
    const int dots = blanker_dot_count(m.width, m.height);
    for (int i = 0; i < dots; ++i) {
        const int x = random_upto(m.width - 1);
        const int y = random_upto(m.height - 1);
        if (x >= box_left && x < box_right && y >= box_top && y < box_bottom) continue;
        p.set_pixel(x, y);
    }
    const int x = random_upto(m.width - 1);
    const int y = random_upto(m.height - 1);
    p.set_colour(random_upto(colours - 1));
    p.set_pixel(x, y);
}

void runtime_srand(uint32_t seed) {
    g_random.seed = seed;
}
int runtime_rand() {
    g_random.seed = g_random.seed * 214013u + 2531011u;
    return static_cast<int>((g_random.seed >> 16) & 0x7FFF);
}

void reset_random() {
    g_random = RandomState{};
}

int random_upto(int n) {
    int64_t range = n;
    if (n < 0 || g_random.first_use) {
        g_random.first_use = false;
        runtime_srand(static_cast<uint16_t>(n));
        range = std::llabs(static_cast<long long>(n));
        for (int i = 0; i < 97; ++i) runtime_rand();
        for (uint16_t& entry : g_random.table) entry = static_cast<uint16_t>(runtime_rand());
        g_random.last = runtime_rand();
    }
    const int j = (23 * g_random.last) / 32768;
    g_random.last = g_random.table[j];
    g_random.table[j] = static_cast<uint16_t>(runtime_rand());
    return static_cast<int>(((range + 1) * g_random.last) / 32768);
}

}  // namespace kestra
