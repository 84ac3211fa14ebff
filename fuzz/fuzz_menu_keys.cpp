// Random key and mouse sequences through the main loop's dispatch (the menu
// bar, the pull-downs, their commands, the options dialog, the questions,
// the list and the map), on a
// screen with a list: no fault, no sanitizer
// report, and after Esc and Refresh the screen equals a fresh full redraw
// (no saved area left unrestored, nothing half drawn).
//
// The input is a stream of DOS key bytes (0 followed by a scan code is an
// extended key), and mouse actions: a byte 255 and four more (the kind,
// the wheel's steps and the click count; x; y; the high bits of both).
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/archive.h"
#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "map/circles.h"
#include "map/graticule.h"
#include "map/ground_motion.h"
#include "map/map.h"
#include "platform/clock.h"
#include "platform/headless_screen.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/alarm.h"
#include "ui/blanker.h"
#include "ui/clock.h"
#include "ui/main_loop.h"
#include "ui/menus.h"
#include "ui/monitor.h"
#include "ui/mouse.h"
#include "ui/options_dialog.h"
#include "ui/screen.h"
#include "ui/video.h"

namespace {

using namespace kestra;

// Friday 2024-03-15 12:00:00 GMT.
FakeClock g_clock(1710504000, 0);

// Modal loops wait here: the fake clock moves on, twenty times faster than
// asked, so their time-outs pass in a few passes.
class FakeIdle final : public IdleWaiter {
  public:
    void wait(int64_t max_ms) override { g_clock.advance_ms(20 * (max_ms < 1 ? 1 : max_ms)); }
    void wake() override {}
} g_idle;

HeadlessScreen g_screen;
std::string g_data_file;

const char* kLines[] = {
    "00000001CI", "00000002CI", "00000003CI", "00000004CI", "00000005CI",
};

void write_data_file() {
    std::FILE* f = std::fopen(g_data_file.c_str(), "wb");
    if (!f) std::abort();
    const std::string header(data_file_header());
    std::fputs(header.c_str(), f);
    int minute = 0;
    for (const char* id : kLines) {
        QuakeEvent e = blank_event();
        e.line_type = 'E';
        e.line_type2 = ' ';
        for (int i = 0; i < 10; ++i) e.id[i] = id[i];
        e.kind = 'E';
        e.version = 'A';
        e.gmt.year = 124;
        e.gmt.month = 2;
        e.gmt.day = 15;
        e.gmt.hour = 10;
        e.gmt.minute = static_cast<int16_t>(minute);
        minute += 7;
        e.latitude = 34.0 + minute * 0.01;
        e.longitude = -118.0 - minute * 0.01;
        e.depth = 5;
        e.magnitude = 3.0 + minute * 0.05;
        std::fputs(format_event_line(e).c_str(), f);
    }
    std::fclose(f);
}

bool same_outside_clock(const Surface& a, const Surface& b) {
    if (a.pixels.size() != b.pixels.size() || a.width != b.width) return false;
    const TextMetrics& tm = text_metrics();
    const int clock_left = (tm.columns - 16) * tm.cell_width;
    const int status_top = (tm.rows - 1) * tm.cell_height;
    for (int y = 0; y < a.height; ++y) {
        // The status row up to the clock's own field.
        const size_t n = static_cast<size_t>(y >= status_top ? clock_left : a.width);
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(a.width);
        if (std::memcmp(a.pixels.data() + at, b.pixels.data() + at, n) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/kestra-fuzz-menus-XXXXXX";
    char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    g_data_file = std::string(dir) + "/kestra.dat";
    setenv("TZ", "UTC0", 1);
    load_time_zone();
    set_clock(&g_clock);
    set_idle_waiter(&g_idle);
    write_data_file();
    set_video_backend(&g_screen);
    static Kit kit;
    if (open_video(kit) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Enough keys for any path through the menus and the dialog.
    if (size > 96) size = 96;
    // Every input starts at the same moment, so that a crash found after
    // many inputs happens again when its input is run alone.
    g_clock = FakeClock(1710504000, 0);
    KeyboardScope keyboard;
    // A fresh monitor for each input, on the open screen.
    Monitor m;
    m.data.set_load_progress(nullptr);
    if (!m.data.set_data_file_name(g_data_file)) std::abort();
    m.take_pager_messages();
    m.map.kit.kit_ready();
    // The blanker would wait for a key that never comes.
    set_blank_delay_minutes(m, 0);
    compute_layout(m);
    write_data_file();
    load_quake_list(m.list, m.data);
    redraw_screen(m);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 255 && i + 4 < size) {
            MouseAction a;
            const int how = data[i + 1];
            a.kind = static_cast<MouseAction::Kind>(how % 3);
            const int step = how / 3 % 4;
            a.steps = step < 2 ? step - 2 : step - 1;  // -2, -1, 1 or 2
            a.clicks = 1 + how / 12 % 2;
            a.x = data[i + 2] + 256 * (data[i + 4] % 3) - 16;
            a.y = data[i + 3] + 256 * (data[i + 4] / 3 % 2) - 16;
            a.end_x = a.y + a.x / 2;
            a.end_y = a.x - a.y / 3;
            push_mouse_action(a);
            i += 4;
        } else if (data[i] != 0) {
            push_key(data[i]);
        } else if (i + 1 < size) {
            push_extended_key(data[++i]);
        }
    }
    while (input_waiting()) {
        if (MouseAction a; read_mouse_action(a))
            dispatch_mouse(m, a);
        else
            dispatch_key(m, read_key());
    }
    // Esc, then Refresh.
    dispatch_key(m, 27);
    dispatch_key(m, 'f');
    if (m.menu.saved || open_menu_number(m) != 0) std::abort();
    const Surface after = screen_surface();
    redraw_screen(m);
    if (!same_outside_clock(after, screen_surface())) std::abort();
    return 0;
}
