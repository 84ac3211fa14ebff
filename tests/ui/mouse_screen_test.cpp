// The mouse on the whole monitor screen through the main loop, scripted on
// the headless screen: the list, the map, the menus, the options dialog,
// the message boxes and the blanker; Alt with a menu's letter, F1 and the
// keys help; and golden images of what a person looks at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "map/map.h"
#include "map/view_moves.h"
#include "tests/support/golden_png.h"
#include "tests/support/program_run.h"
#include "tests/ui/screen_session.h"
#include "ui/keys_help.h"
#include "ui/mouse.h"

namespace kestra::screen_test {
namespace {

// Quakes on a line across the map, a minute apart.
constexpr int kQuakes = 8;
QuakeEvent placed_quake(int n) {
    QuakeEvent e = quake_at_minute(n, 3.0 + 0.3 * n);
    e.latitude = 33.0 + 0.4 * n;
    e.longitude = -120.5 + 0.5 * n;
    return e;
}

std::string point(Point p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

class MouseScreen : public ScreenSession {
  protected:
    void SetUp() override {
        ScreenSession::SetUp();
        for (int i = 0; i < kQuakes; ++i) {
            QuakeEvent e = placed_quake(i);
            ASSERT_GE(m.list.merge_event(e), 0);
        }
        redraw_screen(m);
    }
    void compare(const std::string& name, const Surface& actual) {
        testsupport::expect_golden_png(
            std::filesystem::path(KESTRA_SOURCE_DIR) / "tests/ui/golden/mouse" / (name + ".png"),
            actual);
    }
    // A point of the map (relative to its rectangle) on the screen.
    Point screen_point(Point map_point) const {
        return {map_point.x + m.map.rect.left, map_point.y + m.map.rect.top};
    }
    // Where quake `index` of the list stands on the screen.
    Point quake_point(int index) const {
        const QuakeRecord& r = m.list.record(index);
        return screen_point(to_screen(m.map.view, r.latitude, r.longitude));
    }
    // The middle of a text cell (1-based row and column) of the screen, and
    // of the options dialog's text window (it opens at screen column 10 and
    // row 10 of the 80x30 screen).
    static Point cell_point(int row, int column) {
        return {(column - 1) * 8 + 4, (row - 1) * 16 + 8};
    }
    static Point dialog_point(int row, int column) { return cell_point(row + 9, column + 9); }
    // A list row's middle.
    Point list_point(int row) const {
        const ScreenLayout& l = screen_layout(m);
        return cell_point(l.heading_row + row, l.list_column + 5);
    }
    // The map point under a screen pixel.
    void map_point_at_screen(Point p, double& latitude, double& longitude) const {
        map_point_at(m.map.view, {p.x - m.map.rect.left, p.y - m.map.rect.top}, latitude,
                     longitude);
    }
};

// A click selects the quake drawn within six pixels of it, the nearest;
// farther away it selects nothing.
TEST_F(MouseScreen, AClickOnTheMapSelectsTheQuakeNearIt) {
    struct Case {
        int dx, dy;
        bool selects;
    };
    for (const Case c : {Case{0, 0, true}, Case{4, 4, true}, Case{-6, 0, true}, Case{0, 6, true},
                         Case{5, 4, false}, Case{0, -7, false}}) {
        select_index(m, kQuakes - 1);
        const Point at = quake_point(2);
        type("<wait 600><click " + point({at.x + c.dx, at.y + c.dy}) + ">");
        EXPECT_EQ(m.window.selection, c.selects ? 2 : kQuakes - 1) << c.dx << "," << c.dy;
    }
}

TEST_F(MouseScreen, ADoubleClickCentresTheMapOnTheQuake) {
    const Point at = quake_point(1);
    type("<click " + point(at) + "><click " + point(at) + ">");
    EXPECT_EQ(m.window.selection, 1);
    const MapRect& r = m.map.rect;
    const Point now = quake_point(1);
    EXPECT_LE(std::abs(now.x - (r.left + r.width / 2)), 1);
    EXPECT_LE(std::abs(now.y - (r.top + r.height / 2)), 1);
    EXPECT_EQ(m.map.view.zoom_level, 0);
}

// The wheel zooms by the View menu's step, the point under the pointer
// staying there, and within the View menu's limits: six in, two out.
TEST_F(MouseScreen, TheWheelZoomsAroundThePointerWithinTheLimits) {
    const Point at{150, 200};
    double latitude = 0, longitude = 0;
    map_point_at_screen(at, latitude, longitude);
    const double span = m.map.view.top - m.map.view.bottom;
    type("<wheel 1 " + point(at) + ">");
    EXPECT_EQ(m.map.view.zoom_level, 1);
    EXPECT_NEAR(m.map.view.top - m.map.view.bottom, span / 2, 1e-9);
    const Point still = screen_point(to_screen(m.map.view, latitude, longitude));
    EXPECT_LE(std::abs(still.x - at.x), 1);
    EXPECT_LE(std::abs(still.y - at.y), 1);
    const int errors_before = errors();
    for (int i = 0; i < 6; ++i) type("<wheel 1 " + point(at) + ">");
    EXPECT_EQ(m.map.view.zoom_level, 6);
    EXPECT_EQ(errors(), errors_before + 1) << "the seventh step in is refused";
    type("<wheel -9 " + point(at) + ">");
    EXPECT_EQ(m.map.view.zoom_level, -2);
    EXPECT_EQ(errors(), errors_before + 2) << "and the third out";
    // Restore (R) brings the first view back, as after the keys.
    type("R");
    EXPECT_EQ(m.map.view.zoom_level, 0);
    EXPECT_NEAR(m.map.view.top - m.map.view.bottom, span, 1e-9);
}

TEST_F(MouseScreen, ADragMovesTheMapWithThePointer) {
    const Point from{200, 150}, to{320, 260};
    double latitude = 0, longitude = 0;
    map_point_at_screen(from, latitude, longitude);
    const double span = m.map.view.top - m.map.view.bottom;
    type("<drag " + point(from) + " " + point(to) + ">");
    const Point now = screen_point(to_screen(m.map.view, latitude, longitude));
    EXPECT_LE(std::abs(now.x - to.x), 1);
    EXPECT_LE(std::abs(now.y - to.y), 1);
    EXPECT_NEAR(m.map.view.top - m.map.view.bottom, span, 1e-9);
    EXPECT_EQ(m.map.view.zoom_level, 0);
    // A drag that begins off the map moves nothing.
    const MapView before = m.map.view;
    type("<drag " + point(list_point(2)) + " 100 100>");
    EXPECT_EQ(m.map.view.top, before.top);
    EXPECT_EQ(m.map.view.west, before.west);
}

TEST_F(MouseScreen, TheListTakesClicksOnItsLinesArrowsAndTheWheel) {
    // The newest quake is selected on the last filled row; row 1 shows the
    // oldest.
    ASSERT_EQ(m.window.selection, kQuakes - 1);
    type("<click " + point(list_point(3)) + ">");
    EXPECT_EQ(m.window.selection, 2);
    type("<wait 600><click " + point(list_point(kQuakes + 1)) + ">");  // the end-of-list line
    EXPECT_EQ(m.window.selection, 2);
    const ScreenLayout& l = screen_layout(m);
    const int clicks_before = clicks();
    type("<wait 600><click " + point(cell_point(l.heading_row + 1, l.columns)) + ">");
    EXPECT_EQ(m.window.selection, 1) << "the up arrow is Up";
    type("<wait 600><click " + point(cell_point(l.heading_row + l.list_height, l.columns)) + ">");
    EXPECT_EQ(m.window.selection, 2) << "the down arrow is Down";
    type("<wheel -2 " + point(list_point(1)) + ">");
    EXPECT_EQ(m.window.selection, 4);
    type("<wheel 3 " + point(list_point(1)) + ">");
    EXPECT_EQ(m.window.selection, 1);
    EXPECT_EQ(clicks(), clicks_before + 7) << "each move clicks as its key does";
}

TEST_F(MouseScreen, TheSelectionStaysWhileTheAlarmSounds) {
    // The alarm drops what waits when it starts: the clicks come after.
    type("<A-a><wait 100><click " + point(list_point(2)) + "><click " + point(quake_point(4)) +
         ">");
    ASSERT_TRUE(alarm_sounding(m));
    EXPECT_EQ(m.window.selection, kQuakes - 1);
    type("<Esc><wait 100><click " + point(list_point(2)) + ">");
    EXPECT_EQ(m.window.selection, 1);
}

// The menu bar's words open their menus, an item runs, a click elsewhere
// only closes the menu.
TEST_F(MouseScreen, MenusOpenOnTheirTitlesAndRunTheirItems) {
    type("<click " + point(cell_point(1, 10)) + ">");
    EXPECT_EQ(open_menu_number(m), kMenuView);
    type("<click " + point(cell_point(2, 10)) + ">");  // View, Legend
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    EXPECT_TRUE(legend_shown(m));
    type("<click " + point(cell_point(1, 10)) + "><click " + point(cell_point(9, 10)) + ">");
    EXPECT_EQ(m.map.view.zoom_level, -1) << "View, Zoom Out (Alt+Z)";
    type("<click " + point(cell_point(1, 32)) + ">");
    EXPECT_EQ(open_menu_number(m), kMenuHelp);
    type("<click " + point(cell_point(1, 4)) + ">");
    EXPECT_EQ(open_menu_number(m), kMenuEdit) << "another title opens its menu instead";
    const int selected = m.window.selection;
    type("<click " + point(list_point(2)) + ">");
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    EXPECT_EQ(m.window.selection, selected) << "the click that closes a menu does nothing else";
    type("<click " + point(cell_point(1, 8)) + ">");  // between the words
    EXPECT_EQ(open_menu_number(m), kMenuNone);
    // Quit! acts at once: its question, answered by a click (no answer).
    type("<click " + point(cell_point(1, 38)) + "><wait 500><click 10 10>");
    EXPECT_TRUE(main_loop_running(m));
}

TEST_F(MouseScreen, AltWithAMenusLetterOpensIt) {
    type("<A-v>");
    EXPECT_EQ(open_menu_number(m), kMenuView);
    type("<A-t>");
    EXPECT_EQ(open_menu_number(m), kMenuTools) << "and not Tools' own T";
    type("<A-t>");
    EXPECT_EQ(open_menu_number(m), kMenuNone) << "the same letter closes it";
    type("<A-e>");
    EXPECT_EQ(open_menu_number(m), kMenuEdit);
    type("<A-h>");
    EXPECT_EQ(open_menu_number(m), kMenuHelp);
    // Alt+Z and Alt+A keep their meaning.
    type("<Esc><A-z>");
    EXPECT_EQ(m.map.view.zoom_level, -1);
}

TEST_F(MouseScreen, F1AndHelpKeysShowTheKeysAndTheMouse) {
    const Surface from_f1 = snapshot_while_waiting("<F1>", "<click 5 5>");
    compare("keys_help", from_f1);
    EXPECT_FALSE(message_box_open(m));
    // Help, Keys and mouse shows the same box (the Help menu above it).
    const Surface from_menu = snapshot_while_waiting("hk", " ");
    const size_t below_menu = static_cast<size_t>(from_f1.width) * 4 * 16;
    EXPECT_TRUE(std::equal(from_f1.pixels.begin() + static_cast<std::ptrdiff_t>(below_menu),
                           from_f1.pixels.end(),
                           from_menu.pixels.begin() + static_cast<std::ptrdiff_t>(below_menu)));
    EXPECT_EQ(open_menu_number(m), kMenuNone);
}

// The dialog: a click moves the focus (a field that does not read keeps
// it), chooses an option, and its button texts act as their keys.
TEST_F(MouseScreen, TheOptionsDialogTakesClicks) {
    const double velocity = m.map.levels.velocity;
    // The velocity field, emptied and given 7; then the graticule's "ON";
    // then OK.
    type("o<click " + point(dialog_point(3, 47)) + "><End><BS><BS><BS><BS><BS><BS>7<click " +
         point(dialog_point(8, 57)) + "><click " + point(dialog_point(11, 28)) + ">");
    EXPECT_FALSE(m.dialog.open);
    EXPECT_DOUBLE_EQ(m.map.levels.velocity, 7.0);
    EXPECT_TRUE(m.map.graticule.shown);
    EXPECT_NE(velocity, 7.0);
    // A field left empty keeps the focus: the bell, and the next click
    // elsewhere goes nowhere; Cancel leaves everything as it was.
    const size_t tones = speaker_.played.size();
    type("o<click " + point(dialog_point(3, 12)) + "><End><BS><BS><BS><BS><click " +
         point(dialog_point(2, 47)) + "><click " + point(dialog_point(11, 10)) + ">");
    EXPECT_FALSE(m.dialog.open);
    EXPECT_GT(speaker_.played.size(), tones) << "the bell rang";
    EXPECT_DOUBLE_EQ(m.map.levels.velocity, 7.0);
}

// The focus on a text field, moved there by a click, in inverse.
TEST_F(MouseScreen, TheDialogsFocusStandsInInverse) {
    compare("options_focus_velocity",
            snapshot_while_waiting("o<click " + point(dialog_point(3, 50)) + ">", "<Esc>"));
}

TEST_F(MouseScreen, AClickEndsTheBlanker) {
    ASSERT_TRUE(set_blank_delay_minutes(m, 1));
    restart_blank_delay(m);
    bool blanked = false;
    idle_.on_wait = [&] {
        if (blanked || !screen_blanked(m) || m.blanker.message_colour == 0) return;
        blanked = true;
        MouseAction click;
        click.x = click.y = 300;
        push_mouse_action(click);
    };
    for (int i = 0; i < 2000 && !blanked; ++i) main_loop_pass(m);
    idle_.on_wait = nullptr;
    ASSERT_TRUE(blanked);
    EXPECT_FALSE(screen_blanked(m));
    EXPECT_FALSE(input_waiting()) << "the click is not acted on";
    EXPECT_EQ(m.window.selection, kQuakes - 1);
}

// F12 saves the screen and the note row tells where it went, taking no
// key: the next key ends the word, and so does its time.
TEST_F(MouseScreen, F12TellsWhereTheScreenshotWent) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ks" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    set_screenshot_folder(dir.string());
    const int note_row = screen_layout(m).rows - 1;
    type("<F12>");
    std::string file;
    for (const auto& f : std::filesystem::directory_iterator(dir)) file = f.path().string();
    ASSERT_FALSE(file.empty());
    const std::string told = " Screenshot saved in " + file;
    EXPECT_EQ(cells(note_row, 1, static_cast<int>(told.size())), told);
    EXPECT_FALSE(message_box_open(m));
    // A key ends it, and is acted on.
    const int selected = m.window.selection;
    type("<Up>");
    EXPECT_EQ(m.window.selection, selected - 1);
    EXPECT_EQ(cells(note_row, 1, 20), " Note:" + std::string(14, ' '));
    // Without a key it goes after five seconds.
    type("<F12>");
    EXPECT_EQ(cells(note_row, 1, 11), " Screenshot");
    clock_.advance_ms(m.loop.screenshot_told_until_ms - 1 - now_ms());
    main_loop_pass(m);
    EXPECT_EQ(cells(note_row, 1, 11), " Screenshot");
    main_loop_pass(m);
    EXPECT_EQ(cells(note_row, 1, 20), " Note:" + std::string(14, ' '));
    set_screenshot_folder(".");
    std::filesystem::remove_all(dir);
}

// A name too long for the note row shows its end; a screenshot that cannot
// be written says why.
TEST_F(MouseScreen, TheScreenshotsWordFitsTheNoteRow) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ks" + std::to_string(::getpid())) / std::string(60, 'd');
    std::filesystem::create_directories(dir);
    set_screenshot_folder(dir.string());
    const int note_row = screen_layout(m).rows - 1;
    type("<F12>");
    std::string file;
    for (const auto& f : std::filesystem::directory_iterator(dir)) file = f.path().filename();
    ASSERT_FALSE(file.empty());
    const std::string shown = cells(note_row, 1, 63);
    EXPECT_EQ(shown.substr(0, 24), " Screenshot saved in ...");
    EXPECT_EQ(shown.substr(63 - file.size()), file) << shown;
    std::filesystem::remove_all(dir.parent_path());
    set_screenshot_folder((dir / "gone").string());
    type("<Up><F12>");
    EXPECT_EQ(cells(note_row, 1, 23), " Screenshot not saved (");
    set_screenshot_folder(".");
}

// Settings that cannot be saved are told once in a box, not at every save.
TEST_F(MouseScreen, AFailedSaveIsToldOnce) {
    const std::filesystem::path blocked =
        std::filesystem::temp_directory_path() / ("kb" + std::to_string(::getpid()));
    testsupport::write_file(blocked, "");
    m.kept.path = (blocked / "kestra.ini").string();
    int boxes = 0;
    std::string said;
    idle_.on_wait = [&] {
        if (!message_box_open(m) || !said.empty()) return;
        ++boxes;
        said = cells(15, 4, 19);
        push_key(' ');
    };
    type("vl");
    said.clear();
    type("vl");
    idle_.on_wait = nullptr;
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(legend_shown(m)) << "both toggles were applied";
    std::filesystem::remove(blocked);
}

// The map after a turn of the wheel and a click on a quake: zoomed around
// the pointer, the quake highlighted.  (What comes during the zoom's redraw
// is dropped, as after the zoom keys: the click comes later.)
TEST_F(MouseScreen, TheMapAfterTheWheelAndAClick) {
    type("<wheel 1 " + point(quake_point(3)) + "><wait 100><click " + point(quake_point(3)) + ">");
    compare("wheel_and_click", screen_surface());
}

}  // namespace
}  // namespace kestra::screen_test
