// A monitor in the test process: its own Monitor `m` (with an empty quake
// list, taking the pager's messages), the headless screen in mode 12h, a
// fake clock that the idle wait moves on and a recording speaker.  Sessions type keys with
// the headless key-script syntax and run passes of the main loop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/breaks.h"
#include "core/calendar.h"
#include "core/exit_steps.h"
#include "core/list_settings.h"
#include "core/program_info.h"
#include "core/quake_list.h"
#include "map/circles.h"
#include "map/graticule.h"
#include "map/ground_motion.h"
#include "map/kit.h"
#include "map/map.h"
#include "map/view.h"
#include "pager/decoders.h"
#include "pager/link.h"
#include "pager/pager_line.h"
#include "pager/pager_status.h"
#include "pager/record.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/headless_screen.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/text.h"
#include "ui/alarm.h"
#include "ui/blanker.h"
#include "ui/clock.h"
#include "ui/config.h"
#include "ui/list_window.h"
#include "ui/main_loop.h"
#include "ui/menus.h"
#include "ui/message_box.h"
#include "ui/monitor.h"
#include "ui/options_dialog.h"
#include "ui/screen.h"
#include "ui/video.h"

namespace kestra::screen_test {

// Calendar seconds of a GMT time (month 1-12).
inline int64_t gmt_seconds(int year, int month, int day, int hour = 0, int minute = 0,
                           int second = 0) {
    const int64_t jd = julian_day(year, month - 1, day);
    return (jd - kJulianDay1970_01_01) * 86400 + hour * 3600 + minute * 60 + second;
}

// The idle wait of the tests: no real sleeping; the fake clock moves on by
// the time the loop would have slept, and the test may look at the screen
// while a loop waits.
class FakeIdle final : public IdleWaiter {
  public:
    explicit FakeIdle(FakeClock& clock) : clock_(clock) {}
    void wait(int64_t max_ms) override {
        ++waits;
        slept_ms += max_ms;
        if (on_wait) on_wait();
        clock_.advance_ms(max_ms < 1 ? 1 : max_ms);
    }
    void wake() override {}
    std::function<void()> on_wait;
    int waits = 0;
    int64_t slept_ms = 0;

  private:
    FakeClock& clock_;
};

// An event of kind E, minute `n` after 2024-03-14 00:00 GMT.
inline QuakeEvent quake_at_minute(int n, double magnitude = 3.0, char kind = 'E') {
    QuakeEvent e = blank_event();
    e.line_type = kind;
    e.line_type2 = ' ';
    char id[16];
    std::snprintf(id, sizeof id, "%08dCI", n);
    std::memcpy(e.id, id, 10);
    e.kind = kind;
    e.version = 'A';
    e.gmt.year = 124;
    e.gmt.month = 2;
    e.gmt.day = 14 + n / 1440;
    e.gmt.hour = static_cast<int16_t>((n / 60) % 24);
    e.gmt.minute = static_cast<int16_t>(n % 60);
    e.gmt.second = 7;
    e.milliseconds = 0;
    e.latitude = 34.5;
    e.longitude = -118.25;
    e.depth = 10.0;
    e.magnitude = magnitude;
    return e;
}

class ScreenSession : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (had_tz_) saved_tz_ = tz;
        setenv("TZ", "UTC0", 1);
        load_time_zone();
        // Friday 2024-03-15 12:00:00 GMT.
        clock_.set_calendar_seconds(gmt_seconds(2024, 3, 15, 12));
        set_clock(&clock_);
        set_idle_waiter(&idle_);
        set_speaker(&speaker_);
        use_pager_line(&line_);
        m.list.settings().history_days = -1;
        set_time_zone_local(m, false);
        m.take_pager_messages();
        set_video_mode(0);
        set_video_backend(&headless_);
        ASSERT_EQ(open_video(m.map.kit), 0);
        ASSERT_EQ(m.list.prepare_quake_list(), 0);
        compute_layout(m);
    }
    void TearDown() override {
        restore_video();
        set_video_mode(0);
        set_video_backend(nullptr);
        use_pager_line(nullptr);
        set_speaker(nullptr);
        set_idle_waiter(nullptr);
        set_clock(nullptr);
        if (had_tz_)
            setenv("TZ", saved_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        load_time_zone();
    }

    // Quakes at minutes 0 ... n - 1 (merged before the screen shows them).
    void fill(int n) {
        for (int i = 0; i < n; ++i) {
            QuakeEvent e = quake_at_minute(i);
            ASSERT_GE(m.list.merge_event(e), 0);
        }
    }

    // Types the keys and runs the main loop until every key has been
    // handled (at most `passes` passes).
    void type(const std::string& script, int passes = 2000) {
        std::string error;
        ASSERT_TRUE(headless_.add_script(script, &error)) << error;
        for (int i = 0; i < passes && main_loop_running(m); ++i) {
            if (headless_.script_done() && !keys_queued()) break;
            main_loop_pass(m);
        }
        EXPECT_TRUE(headless_.script_done());
    }

    // The screen as a modal loop first waits, then `keys` typed to end it.
    Surface snapshot_while_waiting(const std::string& script, const std::string& keys) {
        Surface seen;
        bool taken = false;
        idle_.on_wait = [&] {
            if (taken) return;
            taken = true;
            seen = screen_surface();
            std::string error;
            ASSERT_TRUE(headless_.add_script(keys, &error)) << error;
        };
        type(script);
        idle_.on_wait = nullptr;
        EXPECT_TRUE(taken);
        return seen;
    }

    // The characters shown by cells of a row (1-based row and column) over
    // a field of colour `background` ('?' for a cell that is no glyph).
    // The list's cursor bar is taken off while the cells are read.
    // With `framed`, the black and white pixels of a box's edges running
    // through the cells count as background too.
    std::string cells(int row, int column, int n, int background = 0, bool framed = false) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(read_glyph(row, column + i, background, framed).character);
        return s;
    }
    // The colour of the glyph of a cell.
    int cell_colour(int row, int column, int background = 0) {
        return read_glyph(row, column, background).attribute;
    }
    CellContents read_glyph(int row, int column, int background, bool framed = false) {
        const bool bar = cursor_bar_shown(m);
        if (bar) remove_cursor_bar(m);
        const TextMetrics& tm = text_metrics();
        const Surface& s = screen_surface();
        const BitmapFont& font = cell_font(tm.cell_height);
        uint8_t bits[16] = {};
        int colour = -1;
        const int x0 = (column - 1) * tm.cell_width, y0 = (row - 1) * tm.cell_height;
        for (int y = 0; y < std::min(font.height, 16); ++y)
            for (int x = 0; x < 8; ++x) {
                const uint8_t p = s.at(x0 + x, y0 + y);
                if (p != background && !(framed && (p == 3 || p == 15))) {
                    bits[y] |= static_cast<uint8_t>(0x80 >> x);
                    if (colour < 0) colour = p;
                }
            }
        if (bar) show_cursor_bar(m);
        if (colour < 0) return {' ', 0};
        for (int c = 0; c < 256; ++c)
            if (std::memcmp(font.glyph(static_cast<uint8_t>(c)), bits,
                            static_cast<size_t>(font.height)) == 0)
                return {static_cast<uint8_t>(c), static_cast<uint8_t>(colour)};
        return {'?', static_cast<uint8_t>(colour)};
    }
    // Row r of the list window, as text.
    std::string list_row(int r) {
        const ScreenLayout& l = screen_layout(m);
        return cells(l.heading_row + r, l.list_column, 15);
    }

    // How often the error and the click signals were given (by the first
    // tone of each: 10 ms at divisor 2700, or 3 ms at divisor 900).
    int errors() const { return count_tones(2700, 10); }
    int clicks() const { return count_tones(900, 3); }
    int count_tones(int divisor, int duration_ms) const {
        int n = 0;
        for (const ToneSegment& t : speaker_.played) {
            if (t.duration_ms == duration_ms && std::abs(t.start_hz - divisor_hz(divisor)) < 0.5)
                ++n;
        }
        return n;
    }

    // The process's keyboard, break table and exit steps: the test's own.
    KeyboardScope keyboard_;
    BreakScope breaks_;
    ExitStepsScope exit_steps_;
    FakeClock clock_;
    FakeIdle idle_{clock_};
    RecordingSpeaker speaker_;
    HeadlessScreen headless_;
    PagerLine line_;  // the test's own pager line (no port open)
    Monitor m;

  private:
    bool had_tz_ = false;
    std::string saved_tz_;
};

}  // namespace kestra::screen_test
