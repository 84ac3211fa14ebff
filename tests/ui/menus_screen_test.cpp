// The menus, the dialog, the clock, the alarm and the blanker on the whole
// monitor screen through the main loop, and their golden images.  With
// KESTRA_REGEN_GOLDEN=1 the images are written instead
// (scripts/regen-golden.sh); on a mismatch the actual image is written
// beside the build for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/list_file.h"
#include "core/program_info.h"
#include "map/graticule.h"
#include "map/map.h"
#include "tests/pager/message_builders.h"
#include "tests/support/golden_png.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/screen_session.h"

namespace kestra::screen_test {
namespace {

class MenusScreen : public ScreenSession {
  protected:
    void SetUp() override {
        ScreenSession::SetUp();
        fill(12);
        redraw_screen(m);
    }
    void compare(const std::string& name, const Surface& actual) {
        testsupport::expect_golden_png(
            std::filesystem::path(KESTRA_SOURCE_DIR) / "tests/ui/golden/menus" / (name + ".png"),
            actual);
    }
    // Two screens alike but for the clock's field (the loop's passes tick it).
    bool same_but_clock(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        const ScreenLayout& l = screen_layout(m);
        const size_t width = static_cast<size_t>(l.columns * l.cell_width);
        const size_t clock_left = static_cast<size_t>((l.columns - 16) * l.cell_width);
        const size_t status_top = static_cast<size_t>((l.rows - 1) * l.cell_height);
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i] && !(i / width >= status_top && i % width >= clock_left)) return false;
        return true;
    }
    // The clock's field on the status line.
    uint8_t answer_ = 0;
    std::string clock_cells() {
        const ScreenLayout& l = screen_layout(m);
        return cells(l.rows, l.columns - 15, 13, screen_colour(m, kColorStatusBar));
    }
    std::string alarm_cells() {
        return cells(screen_layout(m).rows, 34, 7, screen_colour(m, kColorStatusBar));
    }
};

TEST_F(MenusScreen, EachPullDown) {
    set_legend_shown(m, true);
    m.list.set_ground_motions_shown(false);
    const char* names[] = {"", "edit", "view", "tools", "help"};
    const std::vector<uint8_t> closed = screen_surface().pixels;
    for (const char* letter : {"e", "v", "t", "h"}) {
        type(letter);
        const int menu = open_menu_number(m);
        ASSERT_GE(menu, 1);
        compare(std::string("menu_") + names[menu], screen_surface());
        type(letter);
        EXPECT_EQ(open_menu_number(m), 0);
        EXPECT_TRUE(same_but_clock(screen_surface().pixels, closed)) << menu;
    }
    m.list.set_ground_motions_shown(true);
}

// A quake that arrives while a pull-down is open is drawn under it, and
// closing the menu does not put an older picture of the map over it.
TEST_F(MenusScreen, AQuakeArrivingUnderAnOpenMenuStaysOnTheMap) {
    type("v");
    ASSERT_EQ(open_menu_number(m), kMenuView);
    // A place on the map under the View menu's box.
    int x1, y1, x2, y2;
    ASSERT_TRUE(menu_box(kMenuView, x1, y1, x2, y2));
    const MapView& v = m.map.view;
    const MapRect& r = m.map.rect;
    const int x = (x1 + x2) / 2 - r.left, y = (y1 + y2) / 2 - r.top;
    ASSERT_GT(y, 10);
    testing::EventFields f;
    f.year = 2024, f.month = 3, f.day = 15, f.hour = 11;
    f.number = "77777777";
    // The message's line goes to a data file of the test's own.
    const std::filesystem::path data = testsupport::scratch_dir("kestra-menus-") / "kestra.dat";
    std::ofstream(data).put('\n');
    ASSERT_TRUE(m.data.set_data_file_name(data.string()));
    f.latitude = std::lround((y - v.y_offset) / v.y_scale * 10000);
    f.longitude = std::lround((x - v.x_offset) / v.x_scale * 10000);
    mark_pager_active();
    draw_pager_status(m);
    // The message, and the first character of the next one, which ends it.
    for (char c : testing::with_e_check(testing::event_head(f) + testing::event_tail()) + "\r\nM")
        pager_ring().put(static_cast<uint8_t>(c));
    for (int i = 0; i < 5 && m.list.count() < 13; ++i) main_loop_pass(m);
    ASSERT_EQ(m.list.count(), 13);
    pager_ring().clear();
    type("<Esc>");
    ASSERT_EQ(open_menu_number(m), kMenuNone);
    const std::vector<uint8_t> shown = screen_surface().pixels;
    redraw_screen(m);
    EXPECT_TRUE(same_but_clock(shown, screen_surface().pixels));
}

TEST_F(MenusScreen, LeftAndRightMoveBetweenMenusAndEveryExitRestoresTheScreen) {
    const std::vector<uint8_t> closed = screen_surface().pixels;
    type("v<Left>");
    EXPECT_EQ(open_menu_number(m), kMenuEdit);
    type("<Left>");  // from Edit only closes
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    type("t<Right>");
    EXPECT_EQ(open_menu_number(m), kMenuHelp);
    type("<Right>");  // from Help it closes
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    type("e<F5>");  // any other extended key closes
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    type("h<Esc>");
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    EXPECT_TRUE(same_but_clock(screen_surface().pixels, closed));
    EXPECT_EQ(errors(), 0);
}

TEST_F(MenusScreen, DeleteAllExceptAsksAndKeepsTheSelectedQuake) {
    select_index(m, 4);
    // The box drops keys typed before it: the answer comes while it waits.
    idle_.on_wait = [&] {
        if (message_box_open(m) && keys_queued() == false) push_key(answer_);
    };
    answer_ = 'y';
    type("ex");
    ASSERT_EQ(m.list.count(), 1);
    EXPECT_EQ(std::string(m.list.record(0).id, 8), "00000004");
    // Any other answer keeps the list.
    fill(3);
    answer_ = 'n';
    type("ex");
    EXPECT_EQ(m.list.count(), 4);
    idle_.on_wait = nullptr;
}

TEST_F(MenusScreen, TheProgramInformationBox) {
    const Surface box = snapshot_while_waiting("ha", "<Esc>");
    compare("program_information", box);
    EXPECT_EQ(open_menu_number(m), kMenuNone);
}

TEST_F(MenusScreen, TheOptionsDialogEditableAndReadOnly) {
    compare("options_editable", snapshot_while_waiting("o", "<Esc>"));
    set_edit_allowed(m, false);
    compare("options_read_only", snapshot_while_waiting("o", "<F1>"));
    set_edit_allowed(m, true);
}

TEST_F(MenusScreen, ChangingTheTimeZoneRedrawsTheListWithTheOtherTimes) {
    setenv("TZ", "EST5", 1);
    load_time_zone();
    m.list.release_quake_list();
    ASSERT_EQ(m.list.prepare_quake_list(), 0);
    fill(3);
    redraw_screen(m);
    ASSERT_EQ(list_row(1), "03/14 00:00 3.0");
    type("o<Tab><Tab><Down><F1>");
    EXPECT_TRUE(time_zone_local(m));
    EXPECT_EQ(list_row(1), "03/13 19:00 3.0");
    EXPECT_EQ(list_row(3), "03/13 19:02 3.0");
}

// The scale bar, the circle label and the place text name the unit: after
// a change of unit the screen is the one a full redraw draws.
TEST_F(MenusScreen, ChangingTheDistanceUnitRedrawsTheScaleBar) {
    const int before = distance_unit_name(m.map.graticule, nullptr);
    type("o<PgDn><S-Tab><S-Tab><S-Tab><Down><F1>");
    ASSERT_NE(distance_unit_name(m.map.graticule, nullptr), before);
    const std::vector<uint8_t> shown = screen_surface().pixels;
    redraw_screen(m);
    EXPECT_TRUE(same_but_clock(shown, screen_surface().pixels));
}

TEST_F(MenusScreen, TheClockIsDrawnOncePerSecond) {
    clock_tick(m);
    EXPECT_EQ(clock_cells(), "12:00:00 GMT ");
    // Spoil a cell of the field: the clock does not draw it again within the
    // second, only when the next one begins.
    draw_cell(screen_layout(m).rows - 1, screen_layout(m).columns - 16, 'X', 15);
    clock_.advance_ms(900);
    clock_tick(m);
    EXPECT_NE(clock_cells()[0], '1');
    clock_.advance_ms(100);
    clock_tick(m);
    EXPECT_EQ(clock_cells(), "12:00:01 GMT ");
    set_time_zone_local(m, true);
    clock_.advance_ms(1000);
    clock_tick(m);
    EXPECT_EQ(clock_cells(), "12:00:02 PM U");  // UTC0 names the zone UTC
}

TEST_F(MenusScreen, AltASoundsTheAlarmAndEscStopsIt) {
    type("<A-a>");
    EXPECT_TRUE(alarm_sounding(m));
    type("<Esc>");
    EXPECT_FALSE(alarm_sounding(m));
}

TEST_F(MenusScreen, SwitchingTheAlarmOffInTheDialogShowsOff) {
    set_alarm_magnitude(m, 4.5);
    draw_alarm_status(m, true);
    EXPECT_EQ(alarm_cells(),
              "Mag\xF2"
              "4.5");
    type("<A-a>");
    ASSERT_TRUE(alarm_sounding(m));
    type("o<Left><F1>");
    EXPECT_FALSE(alarm_sounding(m));
    EXPECT_EQ(alarm_cells(), "OFF    ");
}

TEST_F(MenusScreen, TheAlarmFlash) {
    // The screen as the high tone sounds: the background is yellow.
    class Probe final : public SpeakerBackend {
      public:
        void play(std::span<const ToneSegment> tones) override {
            if (!taken && screen_palette(0) == kAlarmYellow) {
                taken = true;
                seen = screen_surface();
            }
            (void)tones;
        }
        int64_t queued_ms() override { return 0; }
        void hush() override {}
        bool taken = false;
        Surface seen;
    } probe;
    set_speaker(&probe);
    clock_.set_calendar_seconds((now_seconds() / 3) * 3 + 1);
    start_alarm(m);
    alarm_step(m);
    set_speaker(&speaker_);
    ASSERT_TRUE(probe.taken);
    // Yellow while the high tone sounds, cyan again once the alarm stops.
    EXPECT_EQ(screen_palette(0), kAlarmYellow);
    stop_alarm(m);
    EXPECT_EQ(screen_palette(0), kBackgroundCyan);
    compare("alarm_flash", probe.seen);
}

TEST_F(MenusScreen, TheBlankerClosesAMessageBoxAndBlanksASecondLater) {
    ASSERT_TRUE(set_blank_delay_minutes(m, 1));
    restart_blank_delay(m);
    const int64_t deadline = m.blanker.deadline;
    int64_t blanked_at = 0;
    Surface blank;
    idle_.on_wait = [&] {
        // The blanker shows its text once it runs.
        if (screen_blanked(m) && m.blanker.message_colour != 0 && blanked_at == 0) {
            blanked_at = now_seconds();
            // Let the text and a few dot steps show, then a key.
            for (int i = 0; i < 50; ++i) blanker_animation_step(m);
            blank = screen_surface();
            push_key(' ');
        }
    };
    type("ha");  // the program information, left open
    for (int i = 0; i < 200 && blanked_at == 0; ++i) main_loop_pass(m);
    ASSERT_NE(blanked_at, 0);
    EXPECT_EQ(blanked_at, deadline + 2);
    EXPECT_FALSE(screen_blanked(m));
    compare("blanked", blank);
}

}  // namespace
}  // namespace kestra::screen_test

namespace kestra::screen_test {
namespace {

// A key typed after a box closed for the blanker, before the blanker's
// second came, is the user back at the keyboard: the screen is not left
// marked blanked (which would hide the list and close every later box at
// once).
TEST_F(ScreenSession, AKeyAfterTheBoxClosedForTheBlankerCancelsTheBlank) {
    fill(2);
    redraw_screen(m);
    ASSERT_TRUE(set_blank_delay_minutes(m, 1));
    restart_blank_delay(m);
    ASSERT_EQ(show_message_box(m, 3, 20, "\n waiting", 600), 0);
    ASSERT_TRUE(screen_blanked(m));
    push_key(0);
    push_key(keys::kHome);
    const int64_t start = now_seconds();
    while (now_seconds() < start + 3) main_loop_pass(m);
    EXPECT_FALSE(screen_blanked(m));
    idle_.on_wait = [] {
        if (!key_waiting()) push_key('y');
    };
    EXPECT_EQ(show_message_box(m, 3, 20, "\n asking", 30), 'y');
}

}  // namespace
}  // namespace kestra::screen_test

namespace kestra::screen_test {
namespace {

// A full redraw (here the blanker's, when it ends) draws no pull-down, so
// the menu that was open is closed with it: the next letter goes to the
// menu bar, not to a menu no longer shown.
TEST_F(ScreenSession, TheBlankerClosesAnOpenMenu) {
    fill(2);
    redraw_screen(m);
    ASSERT_TRUE(set_blank_delay_minutes(m, 1));
    restart_blank_delay(m);
    type("v");
    ASSERT_EQ(open_menu_number(m), kMenuView);
    idle_.on_wait = [this] {
        if (screen_blanked(m) && !key_waiting()) push_key(' ');
    };
    const int64_t start = now_seconds();
    while (now_seconds() < start + 62) main_loop_pass(m);
    idle_.on_wait = nullptr;
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    EXPECT_FALSE(m.menu.saved);
    type("e");
    EXPECT_EQ(open_menu_number(m), kMenuEdit);
    EXPECT_TRUE(m.list.earthquakes_shown());
    type("e");
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    EXPECT_EQ(errors(), 0);
}

}  // namespace
}  // namespace kestra::screen_test

namespace kestra::screen_test {
namespace {

// Midnight passing while a question is shown: the old quakes leave the list
// once the box has closed, not under it, so the box puts back no stale
// picture over the new list and the question's selection stays put.
TEST_F(ScreenSession, TheChangeOfDayWaitsForAnOpenBox) {
    m.list.set_history_length(1);
    fill(3);
    clock_.set_calendar_seconds(gmt_seconds(2024, 3, 15, 23, 59, 50));
    clock_tick(m);
    redraw_screen(m);
    ASSERT_EQ(m.list.count(), 3);
    const int64_t midnight = gmt_seconds(2024, 3, 16);
    idle_.on_wait = [&] {
        EXPECT_EQ(m.list.count(), 3);  // not while the box is open
        if (now_seconds() >= midnight + 3 && !key_waiting()) push_key('n');
    };
    EXPECT_EQ(show_message_box(m, 3, 20, "\n asking", 30), 'n');
    idle_.on_wait = nullptr;
    const int64_t closed = now_seconds();
    while (now_seconds() < closed + 2) main_loop_pass(m);
    EXPECT_EQ(m.list.count(), 0);
    const std::vector<uint8_t> shown = screen_surface().pixels;
    redraw_screen(m);
    const ScreenLayout& l = screen_layout(m);
    const size_t status_top = static_cast<size_t>((l.rows - 1) * l.cell_height * l.width);
    EXPECT_TRUE(std::equal(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(status_top),
                           screen_surface().pixels.begin()));
}

}  // namespace
}  // namespace kestra::screen_test
