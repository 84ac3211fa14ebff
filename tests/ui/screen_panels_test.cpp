// The screen's panels: title centring, the menu bar, the detail values in
// GMT and local time, the status line, and the layout with and without the
// menu bar.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/ui/screen_session.h"

namespace kestra::screen_test {
namespace {

TEST_F(ScreenSession, LayoutOfTheSixteenColourScreen) {
    const ScreenLayout& l = screen_layout(m);
    EXPECT_EQ(l.columns, 80);
    EXPECT_EQ(l.rows, 30);
    EXPECT_EQ(l.cell_width, 8);
    EXPECT_EQ(l.cell_height, 16);
    EXPECT_EQ(l.heading_row, 2);
    EXPECT_EQ(l.list_column, 65);
    EXPECT_EQ(l.list_height, 24);
}

TEST_F(ScreenSession, WithoutTheMenuBarTheListStartsOnRowTwoAndIsOneRowTaller) {
    set_menu_bar_shown(m, false);
    compute_layout(m);
    EXPECT_EQ(screen_layout(m).heading_row, 1);
    EXPECT_EQ(screen_layout(m).list_height, 25);
    fill(3);
    redraw_screen(m);
    EXPECT_EQ(cells(1, 65, 15), "Date  Time  Mag");
    EXPECT_EQ(list_row(1).substr(0, 11), "03/14 00:00");
    EXPECT_EQ(cells(2, 65, 11), "03/14 00:00");
    // Row 1 holds no menu: the words are not there.
    EXPECT_EQ(cells(1, 3, 4).find("Edit"), std::string::npos);
}

struct TitleCase {
    const char* name;
    std::string title;
    int column;  // where the title's first character stands
};
std::ostream& operator<<(std::ostream& o, const TitleCase& c) {
    return o << c.name;
}

class TitleBar : public ScreenSession, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleBar, IsCentredLeftOfTheList) {
    m.config.title = GetParam().title;
    redraw_screen(m);
    std::string shown = GetParam().title;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    EXPECT_EQ(cells(2, GetParam().column, static_cast<int>(shown.size()),
                    screen_colour(m, kColorTitleBar), true),
              shown);
    // The title bar's box starts one cell before the title, in the title
    // bar colour (its top-left corner is the white edge).
    const ScreenLayout& l = screen_layout(m);
    const int x = (GetParam().column - 2) * l.cell_width;
    EXPECT_EQ(screen_surface().at(x + 3, l.cell_height + 5), screen_colour(m, kColorTitleBar));
    EXPECT_EQ(screen_surface().at(x, l.cell_height + 5), 15);
}

INSTANTIATE_TEST_SUITE_P(Table, TitleBar,
                         ::testing::Values(
                             // (65 - 3) div 2 = 31.
                             TitleCase{"Short", "ABC", 31},
                             // (65 - 23) div 2 = 21.
                             TitleCase{"Default", "Valtrenmoorsby's KESTRA", 21},
                             // (65 - 63) div 2 = 1, raised to 2.
                             TitleCase{"SixtyThree", std::string(63, 'T'), 2},
                             // The line end the configuration kept is not shown nor counted.
                             TitleCase{"WithLineEnd", "ABCD\n", 30}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ScreenSession, MenuBarShowsTheSixWordsWithTheirHotLetters) {
    redraw_screen(m);
    EXPECT_EQ(cells(1, 3, 39, screen_colour(m, kColorMenuBar)),
              "Edit  View  Options  Tools  Help  Quit!");
    const int bar = screen_colour(m, kColorMenuBar);
    // The hot letters in the menu key colour, the rest in the menu text
    // colour (each over the bar).
    const ScreenLayout& l = screen_layout(m);
    auto glyph_colour = [&](int column) {
        for (int y = 0; y < l.cell_height; ++y)
            for (int x = (column - 1) * l.cell_width; x < column * l.cell_width; ++x)
                if (screen_surface().at(x, y) != bar) return int{screen_surface().at(x, y)};
        return -1;
    };
    EXPECT_EQ(glyph_colour(3), screen_colour(m, kColorMenuKey));
    EXPECT_EQ(glyph_colour(4), screen_colour(m, kColorMenuText));
    EXPECT_EQ(glyph_colour(37), screen_colour(m, kColorMenuKey));
}

// One quake, 2024-03-14 00:05:07 GMT, in Los Angeles time the evening
// before: 03/13 5:05:07 pm PDT (daylight time began on 10 March).
class DetailPanel : public ScreenSession {
  protected:
    void SetUp() override {
        ScreenSession::SetUp();
        setenv("TZ", "PST8PDT,M3.2.0,M11.1.0", 1);
        load_time_zone();
        QuakeEvent e = quake_at_minute(5, 4.7);
        e.depth = 12.5;
        e.location_method = 'h';  // a lower-case method: verified
        ASSERT_EQ(m.list.merge_event(e), 0);
    }
};

TEST_F(DetailPanel, ShowsGmtParts) {
    set_time_zone_local(m, false);
    redraw_screen(m);
    EXPECT_EQ(cells(28, 8, 15), "00:05:07 GMT   ");
    EXPECT_EQ(cells(27, 18, 9), " VERIFIED");
    EXPECT_EQ(cell_colour(27, 19), screen_colour(m, kColorDataVerified));
    EXPECT_EQ(cells(27, 38, 4), " 4.7");
    EXPECT_EQ(cells(28, 34, 5), " 12.5");
    EXPECT_EQ(cells(28, 40, 2), "km");
    EXPECT_EQ(cells(27, 8, 10), "Mar 14, 24");
    // 34.5 N, 118.25 W in degrees, minutes and seconds (0xF8: the degree sign).
    EXPECT_EQ(cells(27, 50, 11),
              "118\xF8"
              "15'00\"W");
    EXPECT_EQ(cells(28, 51, 10),
              "34\xF8"
              "30'00\"N");
    EXPECT_EQ(list_row(1).substr(0, 11), "03/14 00:05");
    EXPECT_EQ(cell_colour(3, 65), screen_colour(m, kColorListTextVerified));
}

TEST_F(DetailPanel, ShowsLocalParts) {
    set_time_zone_local(m, true);
    redraw_screen(m);
    EXPECT_EQ(cells(28, 8, 15), " 5:05:07 pm PDT");
    EXPECT_EQ(cells(27, 8, 10), "Mar 13, 24");
    EXPECT_EQ(list_row(1).substr(0, 11), "03/13 17:05");
}

// An unknown depth has a blank depth text and no unit.
TEST_F(ScreenSession, AQuakeWithoutDepthShowsNoKm) {
    QuakeEvent e = quake_at_minute(9, 2.0);
    e.depth = -9999.0;
    ASSERT_EQ(m.list.merge_event(e), 0);
    redraw_screen(m);
    EXPECT_EQ(cells(28, 34, 8), std::string(8, ' '));
    EXPECT_EQ(cells(27, 38, 4), " 2.0");
}

TEST_F(ScreenSession, AGroundMotionRecordShowsNoMagnitude) {
    QuakeEvent e = quake_at_minute(9, 2.0, 'G');
    const char note[] = "PAS peak";
    e.note = std::string_view(note);
    ASSERT_EQ(m.list.merge_event(e), 0);
    redraw_screen(m);
    EXPECT_EQ(cells(27, 38, 4), "    ");
    // The list line: the diamond and the note's first three letters.
    EXPECT_EQ(list_row(1).substr(11, 4), "\x04PAS");
}

TEST_F(ScreenSession, StatusLineLabelsAndValues) {
    m.list.set_minimum_magnitude(2.5);
    set_alarm_magnitude(m, 5.0);
    redraw_screen(m);
    const int bar = screen_colour(m, kColorStatusBar);
    auto status = [&](int column, int n) { return cells(30, column, n, bar); };
    EXPECT_EQ(status(3, 7), "Quakes:");
    EXPECT_EQ(status(11, 7),
              "Mag\xF2"
              "2.5");
    EXPECT_EQ(status(28, 6), "Alarm:");
    EXPECT_EQ(status(34, 7),
              "Mag\xF2"
              "5.0");
    EXPECT_EQ(status(45, 6), "Pager:");
    EXPECT_EQ(status(51, 6), "ABSENT");
    EXPECT_EQ(status(59, 6), "Clock:");
    set_alarm_enabled(m, false);
    draw_alarm_field(m);
    EXPECT_EQ(status(34, 7), "OFF    ");
    // A value drawn twice stays (its field is filled again first).
    draw_pager_status(m);
    draw_pager_status(m);
    EXPECT_EQ(status(51, 6), "ABSENT");
    EXPECT_EQ(cell_colour(30, 51, bar), screen_colour(m, kColorStatusText));
}

TEST_F(ScreenSession, WarningBoxAndMapAreaAreFramed) {
    redraw_screen(m);
    const ScreenLayout& l = screen_layout(m);
    const Surface& s = screen_surface();
    // The warning box's sunken frame: black left edge, white right edge,
    // the status bar colour inside.
    const int x1 = (l.list_column - 1) * l.cell_width - 1;
    const int y1 = (l.rows - 4) * l.cell_height;
    EXPECT_EQ(s.at(x1, y1 + 10), 3);
    EXPECT_EQ(s.at(l.width - 1, y1 + 10), 15);
    EXPECT_EQ(s.at(l.width - 3, y1 + 2 * l.cell_height + 8), screen_colour(m, kColorStatusBar));
    // The kit text put some status-text pixels into the box.
    int text_pixels = 0;
    for (int y = y1 + 3; y < y1 + 3 * l.cell_height - 4; ++y)
        for (int x = x1 + 3; x < l.width - 1; ++x) text_pixels += s.at(x, y) == 4;
    EXPECT_GT(text_pixels, 50);
    // The map's frame (black) and background just inside it.
    const int top = 2 * (l.cell_height + 1);
    EXPECT_EQ(s.at(5, top + 20), 3);
    EXPECT_EQ(s.at(6, top + 20), screen_colour(m, kColorMapBackground));
}

}  // namespace
}  // namespace kestra::screen_test
