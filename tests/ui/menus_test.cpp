// The pull-down menus: their boxes, the saved area under them, moving
// between menus by letter, the check marks, and the commands that cannot act
// giving the error signal.
#include "ui/menus.h"
#include "map/map.h"

#include <gtest/gtest.h>

#include <string>

#include "map/ground_motion.h"
#include "platform/text.h"
#include "tests/ui/ui_time_fixture.h"
#include "ui/config.h"
#include "ui/screen.h"

namespace kestra {
namespace {

class MenuTest : public test::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        open_headless();
        // Something under the menus to be put back: a pattern of colours.
        Surface& s = screen_surface();
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                s.pixels[static_cast<size_t>(y) * s.width + x] =
                    static_cast<uint8_t>((x / 3 + y / 5) % 16);
        before_ = s.pixels;
    }
    int error_signals() const {
        int n = 0;
        for (const ToneSegment& t : speaker_.played)
            n += t.start_hz == divisor_hz(2700) && t.duration_ms == 10;
        return n;
    }
    // A ground-motion line (kind G) of 2024-03-15 at the hour: an event line
    // with the G type, acceleration version A and its value in columns 84-88.
    static std::string ground_motion_line(const std::string& id10, int hour) {
        std::string line = event_line(id10, 2024, 3, 15, hour, 0, 0, 34.1, -118.2, 5, 3.1, 'A');
        line.pop_back();  // the line end
        line[0] = 'G';
        line.resize(84, ' ');
        return line + " 25.0\n";
    }
    // The quake list from a data file holding an earthquake and a ground
    // motion (both recent).
    void load_two_kinds() {
        std::string text(data_file_header());
        text += event_line("00000001CI", 2024, 3, 15, 10, 0, 0, 34, -118, 5, 4.5);
        text += ground_motion_line("00000002CI", 11);
        test::write_all(path_, text);
        ASSERT_GE(load_quake_list(m.list, m.data), 1);
    }
    // The character shown at a 1-based (row, column) inside a menu: the
    // cell text is exclusive-or over the menu bar colour, so read it back
    // against that.
    char menu_char(int row, int screen_column) {
        const TextMetrics& tm = text_metrics();
        const int bar = screen_colour(m, kColorMenuBar);
        // The cell with the bar colour taken out reads as plain text.
        Surface& s = screen_surface();
        std::vector<uint8_t> cell;
        for (int y = 0; y < tm.cell_height; ++y)
            for (int x = 0; x < tm.cell_width; ++x) {
                uint8_t& px = s.pixels[static_cast<size_t>(row * tm.cell_height + y) * s.width +
                                       (screen_column - 1) * tm.cell_width + x];
                cell.push_back(px);
                px = (px == bar || px == 3) ? 0 : 15;  // the outline is black
            }
        const CellContents c = read_cell(row, screen_column - 1);
        size_t i = 0;
        for (int y = 0; y < tm.cell_height; ++y)
            for (int x = 0; x < tm.cell_width; ++x)
                s.pixels[static_cast<size_t>(row * tm.cell_height + y) * s.width +
                         (screen_column - 1) * tm.cell_width + x] = cell[i++];
        return static_cast<char>(c.character);
    }
    std::vector<uint8_t> before_;
};

TEST_F(MenuTest, BoxesFollowTheTextCells) {
    struct Case {
        int menu, x1, y1, x2, y2;
    };
    // 8x16 cells: x1 = (b - 1) * 8 - 4, y1 = 16, x2 = x1 + w * 8, y2 = (n + 1) * 16.
    for (const Case& c : {Case{kMenuEdit, 4, 16, 164, 80}, Case{kMenuView, 52, 16, 180, 144},
                          Case{kMenuTools, 172, 16, 284, 80}, Case{kMenuHelp, 228, 16, 364, 48}}) {
        int x1, y1, x2, y2;
        ASSERT_TRUE(menu_box(c.menu, x1, y1, x2, y2));
        EXPECT_EQ(x1, c.x1) << c.menu;
        EXPECT_EQ(y1, c.y1) << c.menu;
        EXPECT_EQ(x2, c.x2) << c.menu;
        EXPECT_EQ(y2, c.y2) << c.menu;
    }
    int x1, y1, x2, y2;
    EXPECT_FALSE(menu_box(5, x1, y1, x2, y2));
    EXPECT_FALSE(menu_box(0, x1, y1, x2, y2));
}

TEST_F(MenuTest, EveryMenuPutsBackWhatWasUnderIt) {
    for (int menu = kMenuEdit; menu <= kMenuHelp; ++menu) {
        EXPECT_EQ(open_menu(m, menu), menu);
        EXPECT_NE(screen_surface().pixels, before_) << menu;
        EXPECT_EQ(open_menu(m, menu), kMenuNone) << "the same number again closes it";
        EXPECT_EQ(screen_surface().pixels, before_) << menu;
        EXPECT_FALSE(m.menu.saved);
    }
    // Opening one menu after another closes the first before drawing.
    open_menu(m, kMenuView);
    open_menu(m, kMenuEdit);
    open_menu(m, kMenuHelp);
    EXPECT_EQ(open_menu_number(m), kMenuHelp);
    open_menu(m, 9);
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    EXPECT_EQ(screen_surface().pixels, before_);
    EXPECT_EQ(error_signals(), 0);
}

TEST_F(MenuTest, LettersMoveBetweenMenus) {
    struct Step {
        int key;
        int open_after;
    };
    // Edit, then V opens View; with View open E means Earthquakes (it
    // closes the menu); T opens Tools, where V is Velocity (closes, and with
    // an empty list signals); H opens Help; H again closes it.
    const Step steps[] = {{'e', kMenuEdit}, {'V', kMenuView},  {'v', kMenuNone}, {'t', kMenuTools},
                          {'T', kMenuNone}, {'E', kMenuEdit},  {'E', kMenuNone}, {'h', kMenuHelp},
                          {'H', kMenuNone}, {'t', kMenuTools}, {'v', kMenuNone}};
    for (const Step& s : steps) {
        menu_key(m, s.key);
        EXPECT_EQ(open_menu_number(m), s.open_after) << static_cast<char>(s.key);
    }
    EXPECT_EQ(error_signals(), 1);  // Velocity with no quake
    EXPECT_EQ(screen_surface().pixels, before_);
}

TEST_F(MenuTest, TheMenuBarRefusesOtherLetters) {
    menu_key(m, 'x');
    menu_key(m, '1');
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    EXPECT_EQ(error_signals(), 2);
    // Inside a menu an unknown letter goes to the menu bar's handler too.
    open_menu(m, kMenuEdit);
    menu_key(m, 'q');
    EXPECT_EQ(error_signals(), 3);
    EXPECT_EQ(open_menu_number(m), kMenuEdit);
}

TEST_F(MenuTest, CheckMarksShowTheFlagsWhenTheMenuOpens) {
    const char mark = static_cast<char>(251);
    m.map.overlay_shown = false;
    open_menu(m, kMenuView);
    // Rows 2-5 of the screen hold Legend, Map overlay, Earthquakes, Ground
    // motions; the mark stands in column b = 8 of the text window.
    EXPECT_NE(menu_char(1, 8), mark);  // legend hidden
    EXPECT_NE(menu_char(2, 8), mark);  // overlay off
    EXPECT_EQ(menu_char(3, 8), mark);  // earthquakes shown
    EXPECT_EQ(menu_char(4, 8), mark);  // ground motions shown
    EXPECT_EQ(menu_char(1, 9), 'L');
    EXPECT_EQ(menu_char(5, 11), 'f');
    open_menu(m, kMenuNone);
    m.map.overlay_shown = true;
    m.list.set_ground_motions_shown(false);
    open_menu(m, kMenuView);
    EXPECT_EQ(menu_char(2, 8), mark);
    EXPECT_NE(menu_char(4, 8), mark);
    open_menu(m, kMenuNone);
    m.list.set_ground_motions_shown(true);
    m.map.overlay_shown = false;
}

TEST_F(MenuTest, MapOverlayWithoutAnOverlaySignalsAndStaysOpen) {
    open_menu(m, kMenuView);
    menu_key(m, 'm');
    EXPECT_EQ(error_signals(), 1);
    EXPECT_EQ(open_menu_number(m), kMenuView);
    EXPECT_FALSE(m.map.overlay_shown);
    m.config.overlay_configured = true;
    menu_key(m, 'M');
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    EXPECT_TRUE(m.map.overlay_shown);
    m.map.overlay_shown = false;
}

TEST_F(MenuTest, EarthquakesOffLeavesOnlyGroundMotionsUntilOnAgain) {
    load_two_kinds();
    ASSERT_EQ(m.list.count(), 2);
    menu_key(m, 'v');
    menu_key(m, 'e');
    EXPECT_FALSE(m.list.earthquakes_shown());
    ASSERT_EQ(m.list.count(), 1);
    EXPECT_EQ(m.list.record(0).kind, 'G');
    // New earthquakes stay out too, ground motions still come in.
    QuakeEvent quake = blank_event();
    const std::string line = event_line("00000003CI", 2024, 3, 15, 11, 30, 0, 34, -118, 5, 4.0);
    ASSERT_GT(parse_list_line(line, quake), 0);
    EXPECT_LT(m.list.merge_event(quake), 0);
    EXPECT_EQ(m.list.count(), 1);
    menu_key(m, 'v');
    menu_key(m, 'E');
    EXPECT_EQ(m.list.count(), 2);
    menu_key(m, 'v');
    menu_key(m, 'g');
    ASSERT_EQ(m.list.count(), 1);
    EXPECT_EQ(m.list.record(0).kind, 'E');
    menu_key(m, 'v');
    menu_key(m, 'g');
    EXPECT_EQ(m.list.count(), 2);
}

TEST_F(MenuTest, EditCommandsNeedAQuakeAndEditPermission) {
    struct Case {
        bool with_quakes, edit;
        int errors;
    };
    for (const Case& c : {Case{false, true, 2}, Case{true, false, 2}, Case{true, true, 0}}) {
        speaker_.played.clear();
        m.list.release_quake_list();
        if (c.with_quakes) load_two_kinds();
        set_edit_allowed(m, c.edit);
        menu_key(m, 'e');
        menu_key(m, 's');  // Show 15 minutes
        menu_key(m, 'e');
        menu_key(m, 'x');  // Delete all except: asks only when it can act
        EXPECT_EQ(error_signals(), c.errors) << c.with_quakes << c.edit;
        EXPECT_EQ(open_menu_number(m), kMenuNone);
    }
    set_edit_allowed(m, true);
}

TEST_F(MenuTest, ShowFifteenMinutesKeepsTheSelectedQuakeAndTheNextFifteenMinutes) {
    std::string text(data_file_header());
    text += event_line("00000001CI", 2024, 3, 15, 10, 0, 0, 34, -118, 5, 4.5);
    text += event_line("00000002CI", 2024, 3, 15, 10, 10, 0, 34, -118, 5, 3.0);
    text += event_line("00000003CI", 2024, 3, 15, 10, 14, 0, 34, -118, 5, 3.0);
    text += event_line("00000004CI", 2024, 3, 15, 10, 16, 0, 34, -118, 5, 3.0);
    test::write_all(path_, text);
    ASSERT_EQ(load_quake_list(m.list, m.data), 4);
    m.window.selection = 0;
    menu_key(m, 'E');
    menu_key(m, 'S');
    ASSERT_EQ(m.list.count(), 3);
    EXPECT_EQ(std::string(m.list.record(2).id, 8), "00000003");
    // Restore List reads the file again.
    menu_key(m, 'e');
    menu_key(m, 'l');
    EXPECT_EQ(m.list.count(), 4);
}

TEST_F(MenuTest, ToolsNeedAQuake) {
    for (int key : {'a', 'v', 'i', 'c'}) {
        speaker_.played.clear();
        menu_key(m, 't');
        menu_key(m, key);
        EXPECT_EQ(error_signals(), 1) << static_cast<char>(key);
        EXPECT_EQ(open_menu_number(m), kMenuNone);
    }
    EXPECT_EQ(screen_surface().pixels, before_);
}

TEST_F(MenuTest, TheExitStepReleasesAnOpenMenusArea) {
    open_menu(m, kMenuTools);
    ASSERT_TRUE(m.menu.saved);
    release_menu_area(m);
    EXPECT_FALSE(m.menu.saved);
    EXPECT_TRUE(m.menu.area.pixels.empty());
}

}  // namespace
}  // namespace kestra
