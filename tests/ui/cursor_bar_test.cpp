// The list's cursor bar around a change of day that comes while a message
// box is open: the box puts back the area it covered, and once the main loop
// has seen the new day the screen must be what a full redraw draws (one bar,
// on the selected row).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/ui/screen_session.h"

namespace kestra::screen_test {
namespace {

class CursorBarAcrossBox : public ScreenSession {};

// The screen's pixels outside the clock field (it shows the time).
std::vector<uint8_t> outside_clock(const Monitor& m) {
    const Surface& s = screen_surface();
    const ScreenLayout& l = screen_layout(m);
    const int clock_left = (l.columns - 16) * l.cell_width;
    const int status_top = (l.rows - 1) * l.cell_height;
    std::vector<uint8_t> v;
    for (int y = 0; y < s.height; ++y) {
        const int n = y >= status_top ? clock_left : s.width;
        const uint8_t* row = s.pixels.data() + static_cast<size_t>(y) * s.width;
        v.insert(v.end(), row, row + n);
    }
    return v;
}

TEST_F(CursorBarAcrossBox, DayChangeUnderTheAboutBoxLeavesAFullRedraw) {
    fill(5);
    // Friday 23:58:00: the About box waits 256 seconds, past midnight.
    clock_.set_calendar_seconds(gmt_seconds(2024, 3, 15, 23, 58));
    redraw_screen(m);
    clock_tick(m);  // the clock knows today
    bool box_seen = false;
    idle_.on_wait = [&] { box_seen = box_seen || message_box_open(m); };
    // Up moves the bar off the last row; Help, About opens the box.
    type("<Up>ha");
    ASSERT_TRUE(box_seen);
    ASSERT_FALSE(message_box_open(m));
    ASSERT_GE(now_seconds(), gmt_seconds(2024, 3, 16));  // Saturday now
    const int64_t closed = now_seconds();
    while (now_seconds() < closed + 2) main_loop_pass(m);
    const std::vector<uint8_t> after = outside_clock(m);
    ASSERT_TRUE(cursor_bar_shown(m));
    const int bar_row = cursor_bar_row(m);
    redraw_screen(m);
    EXPECT_EQ(cursor_bar_row(m), bar_row);
    EXPECT_TRUE(after == outside_clock(m)) << "the screen differs from a full redraw";
}

}  // namespace
}  // namespace kestra::screen_test
