// Whole screens of the monitor against golden images, pixel for pixel and
// palette entry for palette entry (tests/support/golden_png.h: written
// instead with KESTRA_REGEN_GOLDEN=1, the differences shown on a mismatch).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/golden_png.h"
#include "tests/ui/screen_session.h"

namespace kestra::screen_test {
namespace {

// Draws complete screens from a fixed state and compares each with a stored image. Tests fill the
// list through scatter or leave it empty, draw with redraw_screen, in some cases send keys, and
// then hand the surface to expect_golden with the image's base name. Settings that shape the
// layout come before the drawing, and reopen must precede it when the video mode changes.
void expect_golden(const std::string& name, const Surface& actual) {
    testsupport::expect_golden_png(
        std::string(KESTRA_SOURCE_DIR) + "/tests/ui/golden/screen/" + name + ".png", actual);
}

class ScreenGolden : public ScreenSession {
  protected:
    void SetUp() override {
        ScreenSession::SetUp();
        // No overlays: the configuration named does not exist.
        set_configuration_file_name(m, "/nonexistent/KESTRA.INI");
        m.config.title = "KESTRA screen test";
    }
    // n quakes spread over the map and over the last days, varied in
    // magnitude, kind and location method.
    void scatter(int n) {
        // Every value derives from i alone, so each run gives the same picture. For example, i = 3
        // lies at minute 291 with magnitude 3.6 and method 'h'; i = 6 is the first of kind 'C'.
        for (int i = 0; i < n; ++i) {
            QuakeEvent e = quake_at_minute(i * 97, 1.5 + (i * 7 % 45) * 0.1);
            e.latitude = 32.6 + (i * 37 % 400) * 0.01;
            e.longitude = -121.2 + (i * 61 % 550) * 0.01;
            e.depth = 2.0 + (i * 13 % 150) * 0.1;
            if (i % 5 == 3) e.location_method = 'h';
            if (i % 7 == 6) {
                e.kind = 'C';
                e.line_type = 'C';
            }
            ASSERT_GE(m.list.merge_event(e), 0);
        }
    }
    // The layout is computed last because it depends on the mode just opened. A failed assertion
    // leaves only this helper, not the calling test.
    void reopen(int mode) {
        restore_video();
        set_video_mode(mode);
        ASSERT_EQ(open_video(m.map.kit), 0);
        compute_layout(m);
    }
};

TEST_F(ScreenGolden, StartScreenWithTwentyQuakes) {
    set_time_zone_local(m, true);
    scatter(20);
    redraw_screen(m);
    expect_golden("start_20", screen_surface());
}

TEST_F(ScreenGolden, EmptyList) {
    redraw_screen(m);
    expect_golden("empty", screen_surface());
}

TEST_F(ScreenGolden, LongListScrolledToItsMiddle) {
    scatter(200);
    redraw_screen(m);
    type("<Home><PgDn><PgDn><PgDn><PgDn><Down><Down><Down>");
    // Home selects 0, four pages of 24 rows reach 96, and three Downs reach 99.
    ASSERT_EQ(m.window.selection, 99);
    expect_golden("long_middle", screen_surface());
}

TEST_F(ScreenGolden, DetailPanelInGmt) {
    scatter(8);
    set_time_zone_local(m, false);
    redraw_screen(m);
    type("<Up><Up><Up><Up>");  // a verified quake: index 3
    expect_golden("detail_gmt", screen_surface());
}

TEST_F(ScreenGolden, DetailPanelInLocalTime) {
    // Set before load_time_zone, so the local times drawn do not depend on the host's zone.
    setenv("TZ", "PST8PDT,M3.2.0,M11.1.0", 1);
    load_time_zone();
    scatter(8);
    set_time_zone_local(m, true);
    redraw_screen(m);
    type("<Up><Up><Up><Up>");
    expect_golden("detail_local", screen_surface());
}

TEST_F(ScreenGolden, WithoutTheMenuBar) {
    // Set before reopen, so compute_layout runs with the bar already off.
    set_menu_bar_shown(m, false);
    reopen(0x12);
    scatter(20);
    redraw_screen(m);
    expect_golden("no_menu", screen_surface());
}

TEST_F(ScreenGolden, QuitQuestionOpen) {
    scatter(20);
    redraw_screen(m);
    Surface open;
    // The box is gone once type returns, so the first wait with it open takes the copy; the width
    // test keeps later waits from replacing it.
    idle_.on_wait = [&] {
        if (message_box_open(m) && open.width == 0) open = screen_surface();
    };
    type("q<wait 200>n");
    ASSERT_GT(open.width, 0);
    expect_golden("quit_question", open);
}

TEST_F(ScreenGolden, Mode102hIs800By600) {
    reopen(0x102);
    // Cells are 8 by 16 pixels: 800 / 8 = 100, and 600 / 16 = 37.5 leaves 37 whole rows.
    EXPECT_EQ(screen_layout(m).columns, 100);
    EXPECT_EQ(screen_layout(m).rows, 37);
    scatter(20);
    redraw_screen(m);
    expect_golden("mode_102h", screen_surface());
}

}  // namespace
}  // namespace kestra::screen_test
