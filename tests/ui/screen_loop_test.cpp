// The main loop's questions and message boxes, in scripted sessions: what
// each answer does, the time-outs on the fake clock, a pager character
// closing a box, and the idle wait of a loop with nothing to do.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/ui/screen_session.h"

namespace kestra::screen_test {
namespace {

// The second line of a box of 3 rows and `columns` columns, as shown.
std::string box_line(int columns, int length) {
    const int r0 = (30 - 3) / 2, c0 = (80 - columns) / 2;
    std::string s;
    for (int i = 0; i < length; ++i) {
        const CellContents c = read_cell(r0 + 1, c0 + i);
        s += c.character ? static_cast<char>(c.character) : '?';
    }
    return s;
}

struct QuitCase {
    const char* name;
    bool quit_allowed;
    const char* keys;
    bool still_running;
    const char* shown;                 // the box's text line
    int64_t min_seconds, max_seconds;  // fake time the session took
};
std::ostream& operator<<(std::ostream& o, const QuitCase& c) {
    return o << c.name;
}

class QuitQuestion : public ScreenSession, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitQuestion, EndsTheLoopOnlyOnYes) {
    const QuitCase& c = GetParam();
    set_quit_allowed(c.quit_allowed);
    fill(3);
    redraw_screen();
    // The box's rectangle (the clock meanwhile changes the status line).
    const int columns = c.quit_allowed ? 38 : 30;
    const int x1 = ((80 - columns) / 2 - 1) * 8, x2 = x1 + (columns + 2) * 8;
    const int y1 = 13 * 16 - 8, y2 = y1 + 4 * 16;
    auto box_area = [&] {
        std::vector<uint8_t> v;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) v.push_back(screen_surface().at(x, y));
        return v;
    };
    const std::vector<uint8_t> before = box_area();
    std::string shown;
    const int length = static_cast<int>(std::strlen(c.shown));
    idle_.on_wait = [&] {
        if (message_box_open() && shown.empty()) shown = box_line(columns, length);
    };
    const int64_t start = now_seconds();
    type(c.keys);
    const int64_t took = now_seconds() - start;
    EXPECT_EQ(main_loop_running(), c.still_running);
    EXPECT_EQ(shown, c.shown);
    EXPECT_GE(took, c.min_seconds);
    EXPECT_LE(took, c.max_seconds);
    // The box gave back exactly what it covered.
    EXPECT_FALSE(message_box_open());
    EXPECT_EQ(box_area(), before);
}

const char* kQuitLine = " Quit KESTRA and return to DOS (y/n)?";
const char* kDisabledLine = " The Quit command is disabled.";

INSTANTIATE_TEST_SUITE_P(
    Table, QuitQuestion,
    ::testing::Values(QuitCase{"Yes", true, "q<wait 200>y", false, kQuitLine, 0, 1},
                      QuitCase{"CapitalYes", true, "Q<wait 200>Y", false, kQuitLine, 0, 1},
                      QuitCase{"No", true, "q<wait 200>n", true, kQuitLine, 0, 1},
                      QuitCase{"ArrowKey", true, "q<wait 200><Left>", true, kQuitLine, 0, 1},
                      // Nothing typed: the question goes after 20 seconds.
                      QuitCase{"TimeOut", true, "q<wait 30000>", true, kQuitLine, 20, 31},
                      // Keys typed before the box opened are dropped with it.
                      QuitCase{"TypeAheadDropped", true, "qy<wait 30000>", true, kQuitLine, 20, 31},
                      // Disabled: a notice for 5 seconds, whatever is typed.
                      QuitCase{"Disabled", false, "q<wait 10000>", true, kDisabledLine, 5, 11},
                      QuitCase{"DisabledYes", false, "q<wait 200>y", true, kDisabledLine, 0, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct DeleteCase {
    const char* name;
    bool edit_allowed;
    int quakes;
    const char* keys;
    int count_after;
    int errors;
    bool asked;
};
std::ostream& operator<<(std::ostream& o, const DeleteCase& c) {
    return o << c.name;
}

class DeleteQuestion : public ScreenSession, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteQuestion, DeletesTheSelectedQuakeOnYes) {
    const DeleteCase& c = GetParam();
    set_edit_allowed(c.edit_allowed);
    fill(c.quakes);
    redraw_screen();
    bool asked = false;
    idle_.on_wait = [&] {
        if (message_box_open() && !asked) {
            // 46 columns: (80 - 46) div 2 = 17.
            const std::string question = kDeleteQuestion + 1;  // after its line feed
            std::string line;
            for (size_t i = 0; i < question.size(); ++i)
                line += static_cast<char>(read_cell(14, 17 + static_cast<int>(i)).character);
            asked = line == question;
        }
    };
    type(c.keys);
    EXPECT_EQ(list_count(), c.count_after);
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(asked, c.asked);
    EXPECT_TRUE(main_loop_running());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeleteQuestion,
    ::testing::Values(DeleteCase{"Yes", true, 3, "<Del><wait 200>y", 2, 0, true},
                      DeleteCase{"No", true, 3, "<Del><wait 200>n", 3, 0, true},
                      DeleteCase{"EditNotAllowed", false, 3, "<Del>", 3, 1, false},
                      DeleteCase{"EmptyList", true, 0, "<Del>", 0, 1, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ScreenSession, DeletingTheNewestSelectsTheOneBefore) {
    fill(3);
    redraw_screen();
    const std::string second(list_record(1).id, 10);
    type("<Del><wait 200>y");
    ASSERT_EQ(list_count(), 2);
    EXPECT_EQ(quake_list().selection, 1);
    EXPECT_EQ(std::string(list_record(1).id, 10), second);
}

struct BoxCase {
    const char* name;
    const char* keys;
    int result;
};
std::ostream& operator<<(std::ostream& o, const BoxCase& c) {
    return o << c.name;
}

class MessageBox : public ScreenSession, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBox, ReturnsTheKeyOneForAnExtendedKeyAndZeroAtTheTimeOut) {
    redraw_screen();
    std::string error;
    ASSERT_TRUE(headless_.add_script(GetParam().keys, &error)) << error;
    EXPECT_EQ(show_message_box(3, 20, "\n hello", 10), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Table, MessageBox,
                         ::testing::Values(BoxCase{"Letter", "<wait 100>x", 'x'},
                                           BoxCase{"Arrow", "<wait 100><Left>", 1},
                                           BoxCase{"Delete", "<wait 100><Del>", 1},
                                           BoxCase{"Nothing", "", 0},
                                           BoxCase{"TooLate", "<wait 11000>x", 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ScreenSession, ABoxTooLargeToSaveIsRefusedWithTheErrorSignal) {
    redraw_screen();
    EXPECT_EQ(show_message_box(100000, 100000, "x", 5), 0);
    EXPECT_EQ(errors(), 1);
    EXPECT_FALSE(message_box_open());
}

// A loop with nothing to do sleeps until the next clock second instead of
// spinning: a minute of fake time takes a few passes a second (the clock
// finds the start of its second with short probes), not millions.
TEST_F(ScreenSession, AnIdleLoopWaitsInTheIdleWait) {
    fill(2);
    redraw_screen();
    const int64_t start = now_ms();
    int passes = 0;
    while (now_ms() - start < 60000 && passes < 100000) {
        main_loop_pass();
        ++passes;
    }
    EXPECT_LE(passes, 60 * 10);
    EXPECT_GE(idle_.waits, 59);
    EXPECT_TRUE(main_loop_running());
}

// The zoom keys: the map refuses (or there is nothing selected), so the
// error signal; every key typed before the zoom is handled is dropped.
TEST_F(ScreenSession, ZoomWithoutASelectionIsRefusedAndDropsTypeAhead) {
    redraw_screen();
    type("z<Up>");
    EXPECT_EQ(errors(), 1);  // the zoom; the Up was dropped with the type-ahead
}

TEST_F(ScreenSession, InactivePagerWarningIsShownByTheLoop) {
    mark_pager_active();
    set_pager_silence_limit(3600);
    redraw_screen();
    clock_.advance_ms(3601 * 1000);
    ASSERT_TRUE(check_pager_silence(now_seconds()));
    std::string shown;
    idle_.on_wait = [&] {
        if (message_box_open() && shown.empty()) {
            // 9 rows, 45 columns: (30 - 9) div 2 = 10, (80 - 45) div 2 = 17.
            for (int i = 0; i < 33; ++i)
                shown += static_cast<char>(read_cell(10, 17 + i).character);
        }
    };
    headless_.add_script("<wait 100>x");
    main_loop_pass();
    EXPECT_EQ(shown, "           INACTIVE PAGER WARNING");
    EXPECT_FALSE(pager_status_state().warning_pending);
}

}  // namespace
}  // namespace kestra::screen_test

namespace kestra::screen_test {
namespace {

struct MenuMoveCase {
    const char* name;
    int open;  // the pull-down open before the key
    const char* key;
    int after;
};
std::ostream& operator<<(std::ostream& o, const MenuMoveCase& c) {
    return o << c.name;
}

class MenuMoves : public ScreenSession, public ::testing::WithParamInterface<MenuMoveCase> {};

// Left and Right move between the pull-downs; Left from Edit and Right from
// Help close the menu.
TEST_P(MenuMoves, LeftAndRightWalkThePullDowns) {
    fill(3);
    redraw_screen();
    open_menu(GetParam().open);
    ASSERT_EQ(open_menu_number(), GetParam().open);
    type(GetParam().key);
    EXPECT_EQ(open_menu_number(), GetParam().after);
    EXPECT_EQ(quake_list().selection, 2);  // the list did not move
}

INSTANTIATE_TEST_SUITE_P(Table, MenuMoves,
                         ::testing::Values(MenuMoveCase{"ViewLeft", 2, "<Left>", 1},
                                           MenuMoveCase{"ViewRight", 2, "<Right>", 3},
                                           MenuMoveCase{"EditLeft", 1, "<Left>", 0},
                                           MenuMoveCase{"HelpRight", 4, "<Right>", 0},
                                           MenuMoveCase{"NoneRight", 0, "<Right>", 0},
                                           MenuMoveCase{"ViewEscCloses", 2, "<Esc>", 0}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kestra::screen_test

namespace kestra::screen_test {
namespace {

// The blank delay passing while a box is shown closes the box (0); the
// screen blanks at a following second.
TEST_F(ScreenSession, TheBlankDelayPassingClosesABox) {
    fill(2);
    redraw_screen();
    ASSERT_TRUE(set_blank_delay_minutes(1));
    restart_blank_delay();
    const int64_t start = now_seconds();
    EXPECT_EQ(show_message_box(3, 20, "\n waiting", 600), 0);
    const int64_t took = now_seconds() - start;
    EXPECT_GE(took, 59);
    EXPECT_LE(took, 62);
    EXPECT_FALSE(message_box_open());
}

}  // namespace
}  // namespace kestra::screen_test

namespace kestra::screen_test {
namespace {

struct ZoomCase {
    const char* name;
    const char* keys;
    int level;  // the map's zoom level afterwards
    int errors;
};
std::ostream& operator<<(std::ostream& o, const ZoomCase& c) {
    return o << c.name;
}

class ZoomKeys : public ScreenSession, public ::testing::WithParamInterface<ZoomCase> {};

// z zooms in on the selected quake and Alt+Z out; keys typed before a zoom
// is done are dropped with it, so "zz" typed at once zooms in only once.
TEST_P(ZoomKeys, ZoomOnTheSelectedQuake) {
    fill(3);
    redraw_screen();
    type(GetParam().keys);
    EXPECT_EQ(program_map().view.zoom_level, GetParam().level);
    EXPECT_EQ(errors(), GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZoomKeys,
    ::testing::Values(ZoomCase{"In", "z", 1, 0}, ZoomCase{"CapitalIn", "Z", 1, 0},
                      ZoomCase{"TypeAheadDropped", "zz", 1, 0},
                      ZoomCase{"TwiceApart", "z<wait 100>z", 2, 0}, ZoomCase{"Out", "<A-z>", -1, 0},
                      ZoomCase{"Restore", "z<wait 100>z<wait 100>r", 0, 0},
                      ZoomCase{"OutLimit", "<A-z><wait 100><A-z><wait 100><A-z>", -2, 1}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kestra::screen_test
