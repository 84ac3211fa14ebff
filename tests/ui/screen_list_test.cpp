// The quake list window through the keys of the main loop: where the
// selection and the cursor row end up, what the rows show, and which
// signals sound.  The expected rows are worked out by hand from the moves'
// rules on an 80 x 30 screen, whose window is 24 rows high.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/ui/screen_session.h"

namespace kestra::screen_test {
namespace {

// "03/14 HH:MM" of the quake at minute n.
std::string stamp(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "03/14 %02d:%02d", (n / 60) % 24, n % 60);
    return text;
}

struct KeyCase {
    const char* name;
    int quakes;
    const char* keys;
    int selected;  // S
    int row;       // K
    int errors;
    int clicks;
    int first_shown;  // the quake on window row 1, -1 for the end-of-list line
};

std::ostream& operator<<(std::ostream& o, const KeyCase& c) {
    return o << c.name;
}

class ListKeys : public ScreenSession, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ListKeys, MoveTheSelectionAndTheWindow) {
    const KeyCase& c = GetParam();
    fill(c.quakes);
    redraw_screen(m);
    type(c.keys);
    EXPECT_EQ(m.window.selection, c.selected);
    EXPECT_EQ(m.window.window_row, c.row);
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(clicks(), c.clicks);
    if (c.first_shown < 0) {
        EXPECT_EQ(list_row(1), std::string(kEndOfListLine));
    } else {
        EXPECT_EQ(list_row(1).substr(0, 11), stamp(c.first_shown));
    }
    if (c.row > 0) {
        // The cursor row shows the selected quake, with the bar on it.
        EXPECT_EQ(list_row(c.row).substr(0, 11), stamp(c.selected));
        EXPECT_TRUE(cursor_bar_shown(m));
        EXPECT_EQ(cursor_bar_row(m), c.row);
        // The row after the newest quake holds the end-of-list line.
        const int end_row = c.row + (c.quakes - c.selected);
        if (end_row <= 24) {
            EXPECT_EQ(list_row(end_row), std::string(kEndOfListLine));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListKeys,
    ::testing::Values(KeyCase{"EmptyUpAndDown", 0, "<Down><Up>", -1, 0, 2, 0, -1},
                      KeyCase{"EmptyHomeAndEnd", 0, "<Home><End>", -1, 0, 0, 0, -1},
                      KeyCase{"EmptyPaging", 0, "<PgDn><PgUp>", -1, 0, 2, 0, -1},
                      KeyCase{"StartSelectsTheNewest", 5, "", 4, 5, 0, 0, 0},
                      KeyCase{"UpMovesTheCursor", 5, "<Up>", 3, 4, 0, 1, 0},
                      KeyCase{"DownOnTheLastIsRefused", 5, "<Down>", 4, 5, 1, 0, 0},
                      KeyCase{"UpOnTheFirstIsRefused", 5, "<Home><Up>", 0, 1, 1, 0, 0},
                      // Exactly a window of quakes: the newest stands on row 23, the end
                      // line on row 24, the oldest has scrolled out.
                      KeyCase{"FullWindow", 24, "", 23, 23, 0, 0, 1},
                      KeyCase{"FullWindowDown", 24, "<Down>", 23, 23, 1, 0, 1},
                      KeyCase{"HomeDrawsFromTheTop", 30, "<Home>", 0, 1, 0, 0, 0},
                      KeyCase{"UpAtTheTopScrolls", 30, "<Home><End><Up><Up>", 27, 21, 0, 2, 7},
                      KeyCase{"PageDownNearTheEnd", 30, "<Home><PgDn>", 24, 24, 0, 1, 1},
                      KeyCase{"PageDownToTheLast", 30, "<Home><PgDn><PgDn>", 29, 23, 0, 2, 7},
                      KeyCase{"PageDownOnTheLast", 30, "<PgDn>", 29, 23, 1, 0, 7},
                      KeyCase{"PageDownAWholeWindow", 100, "<Home><PgDn>", 24, 1, 0, 1, 24},
                      KeyCase{"PageUpAWholeWindow", 100, "<PgUp>", 75, 23, 0, 1, 53},
                      KeyCase{"PageUpToTheFirst", 30, "<PgUp><PgUp>", 0, 1, 0, 2, 0},
                      KeyCase{"PageUpOnTheFirst", 30, "<Home><PgUp>", 0, 1, 1, 0, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ScreenSession, EmptyListShowsTheEndLineAndNoQuakesNote) {
    redraw_screen(m);
    EXPECT_EQ(list_row(1), std::string(kEndOfListLine));
    EXPECT_EQ(list_row(2), std::string(15, ' '));
    EXPECT_EQ(cells(29, 8, 37), "There are no earthquakes in the list.");
    EXPECT_EQ(cells(27, 8, 20), std::string(20, ' '));
    EXPECT_EQ(cells(28, 8, 20), std::string(20, ' '));
    EXPECT_FALSE(cursor_bar_shown(m));
}

// The list follows insertions and removals made by the list itself.
TEST_F(ScreenSession, ANewQuakeBelowTheSelectionAppearsInItsRow) {
    fill(30);
    redraw_screen(m);  // S 29 on row 23, the end line on row 24
    QuakeEvent e = quake_at_minute(1000);
    ASSERT_EQ(m.list.merge_event(e), 30);
    EXPECT_EQ(m.window.selection, 29);
    EXPECT_EQ(m.window.window_row, 23);
    EXPECT_EQ(list_row(24).substr(0, 11), stamp(1000));
    EXPECT_EQ(list_row(23).substr(0, 11), stamp(29));
    EXPECT_EQ(cursor_bar_row(m), 23);
}

TEST_F(ScreenSession, ANewQuakeAboveTheWindowMovesNothingButKeepsTheSelection) {
    fill(30);
    redraw_screen(m);
    std::string before[25];
    for (int r = 1; r <= 24; ++r) before[r] = list_row(r);
    const std::string selected_id(m.list.record(29).id, 10);
    QuakeEvent e = quake_at_minute(0);
    std::memcpy(e.id, "99999999CI", 10);
    e.gmt.second = 30;  // after the oldest quake, before the second
    ASSERT_EQ(m.list.merge_event(e), 1);
    EXPECT_EQ(m.window.selection, 30);
    EXPECT_EQ(std::string(m.list.record(30).id, 10), selected_id);
    EXPECT_EQ(m.window.window_row, 23);
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(list_row(r), before[r]) << r;
}

TEST_F(ScreenSession, ANewQuakeAboveTheSelectionInTheWindowPushesItDown) {
    fill(10);
    redraw_screen(m);      // S 9 on row 10
    type("<Up><Up><Up>");  // S 6 on row 7
    QuakeEvent e = quake_at_minute(3);
    std::memcpy(e.id, "99999999CI", 10);
    e.gmt.second = 30;
    ASSERT_EQ(m.list.merge_event(e), 4);
    EXPECT_EQ(m.window.selection, 7);
    EXPECT_EQ(m.window.window_row, 8);
    EXPECT_EQ(list_row(8).substr(0, 11), stamp(6));
    EXPECT_EQ(list_row(5).substr(0, 11), stamp(3));  // the new one, same minute as 3
    EXPECT_EQ(list_row(4).substr(0, 11), stamp(3));
    EXPECT_EQ(cursor_bar_row(m), 8);
}

TEST_F(ScreenSession, RemovingTheSelectedLastQuakeSelectsTheNewLast) {
    fill(5);
    redraw_screen(m);
    m.list.delete_event(4);
    EXPECT_EQ(m.window.selection, 3);
    EXPECT_EQ(m.window.window_row, 4);
    EXPECT_EQ(list_row(4).substr(0, 11), stamp(3));
    EXPECT_EQ(list_row(5), std::string(kEndOfListLine));
    EXPECT_EQ(list_row(6), std::string(15, ' '));
    // The detail panel shows the new selection: 00:03:07 GMT.
    EXPECT_EQ(cells(28, 8, 15), "00:03:07 GMT   ");
}

TEST_F(ScreenSession, RemovingAQuakeAboveTheSelectionMovesTheCursorUp) {
    fill(5);
    redraw_screen(m);  // S 4 on row 5
    const std::string selected_id(m.list.record(4).id, 10);
    m.list.delete_event(1);
    EXPECT_EQ(m.window.selection, 3);
    EXPECT_EQ(std::string(m.list.record(3).id, 10), selected_id);
    EXPECT_EQ(m.window.window_row, 4);
    EXPECT_EQ(list_row(2).substr(0, 11), stamp(2));
    EXPECT_EQ(list_row(5), std::string(kEndOfListLine));
}

TEST_F(ScreenSession, RemovingTheOnlyQuakeShowsTheEmptyList) {
    fill(1);
    redraw_screen(m);
    m.list.delete_event(0);
    EXPECT_EQ(m.window.selection, -1);
    EXPECT_EQ(list_row(1), std::string(kEndOfListLine));
    EXPECT_EQ(cells(29, 8, 37), "There are no earthquakes in the list.");
    EXPECT_FALSE(cursor_bar_shown(m));
}

// The legend takes 12 rows of the window; a cursor row below the new
// height moves up with the window so the selection stays in view.
TEST_F(ScreenSession, TheLegendShortensTheListAndKeepsTheSelectionVisible) {
    fill(30);
    redraw_screen(m);  // S 29 on row 23
    set_legend_shown(m, true);
    EXPECT_EQ(screen_layout(m).list_height, 12);
    EXPECT_EQ(m.window.window_row, 12);
    EXPECT_EQ(m.window.selection, 29);
    EXPECT_EQ(list_row(12).substr(0, 11), stamp(29));
    EXPECT_EQ(list_row(1).substr(0, 11), stamp(18));
    EXPECT_EQ(cursor_bar_row(m), 12);
    // The scroll column ends with its down arrow on the new last row.
    EXPECT_EQ(cells(2 + 12, 80, 1), "\x19");
    set_legend_shown(m, false);
    EXPECT_EQ(screen_layout(m).list_height, 24);
    EXPECT_EQ(list_row(12).substr(0, 11), stamp(29));
    EXPECT_EQ(list_row(13), std::string(kEndOfListLine));
    EXPECT_EQ(list_row(14), std::string(15, ' '));
    EXPECT_EQ(cells(2 + 24, 80, 1), "\x19");
    EXPECT_EQ(cursor_bar_row(m), 12);
}

// A quake taken over from the resident buffer is selected before the
// screen exists, on the window height of no screen yet; the screen then
// opened has 25 rows (mode 10h), a window of 19: the selection must be in
// view on it, with its bar.
TEST_F(ScreenSession, ASelectionMadeBeforeTheScreenStaysInViewOnAShorterWindow) {
    fill(30);
    restore_video();
    select_index(m, 29);
    set_video_mode(0x10);
    ASSERT_EQ(open_video(m.map.kit), 0);
    compute_layout(m);
    ASSERT_EQ(screen_layout(m).list_height, 19);
    redraw_screen(m);
    const int k = m.window.window_row;
    EXPECT_GE(k, 1);
    EXPECT_LE(k, 19);
    EXPECT_EQ(m.window.selection, 29);
    EXPECT_EQ(list_row(k).substr(0, 11), stamp(29));
    EXPECT_EQ(cursor_bar_row(m), k);
}

// A note arriving for a quake in the window redraws that line in place:
// a ground-motion report shows the note's first three characters, the
// selected quake's note row shows the whole note; the bar stays.
TEST_F(ScreenSession, ANoteForAQuakeInTheWindowRedrawsItsLineAndTheDetails) {
    fill(3);
    QuakeEvent g = quake_at_minute(500, 3.0, 'G');
    ASSERT_GE(m.list.merge_event(g), 0);
    redraw_screen(m);  // the report is the newest: S 3 on row 4
    const std::string note = "PAS 0.12g";
    g.note = note;
    ASSERT_EQ(m.list.set_event_note(g), 3);
    EXPECT_EQ(list_row(4).substr(11), "\x04PAS");
    EXPECT_EQ(cells(29, 8, 9), note);
    EXPECT_EQ(cursor_bar_row(m), 4);
}

TEST_F(ScreenSession, TheBarDrawnTwiceLeavesTheScreenAsItWas) {
    fill(3);
    redraw_screen(m);
    const std::vector<uint8_t> with_bar = screen_surface().pixels;
    remove_cursor_bar(m);
    EXPECT_NE(screen_surface().pixels, with_bar);
    show_cursor_bar(m);
    EXPECT_EQ(screen_surface().pixels, with_bar);
}

TEST_F(ScreenSession, NavigationKeysWaitWhileTheAlarmSounds) {
    fill(40);
    redraw_screen(m);
    type("<Up><Up>");  // S 37: every key below could move it
    start_alarm(m);
    ASSERT_TRUE(alarm_sounding(m));
    for (const char* key : {"<Home>", "<Up>", "<PgUp>", "<End>", "<Down>", "<PgDn>"}) {
        type(key);
        EXPECT_EQ(m.window.selection, 37) << key;
    }
    EXPECT_TRUE(alarm_sounding(m));
    type("<Esc><Up>");
    EXPECT_FALSE(alarm_sounding(m));
    EXPECT_EQ(m.window.selection, 36);
}

}  // namespace
}  // namespace kestra::screen_test
