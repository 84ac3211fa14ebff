// The monitor as its user meets it: commands reached through the menus and
// the dialog, and messages arriving from the pager, checked on the screen
// the user looks at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/list_file.h"
#include "map/map.h"
#include "tests/pager/message_builders.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/screen_session.h"

namespace kestra::screen_test {
namespace {

// Characters 0-based (row, column) onwards, as the screen shows them.
std::string text_at(int row, int column, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) {
        const CellContents c = read_cell(row, column + i);
        s += c.character ? static_cast<char>(c.character) : '?';
    }
    return s;
}

// Feeds messages to the pager line and runs the main loop until they have
// been handled.  A character of a next message ends the last one (the test's
// clock does not run while the framing waits for silence); it is dropped
// afterwards, and the loop then finds the line quiet.
void receive(Monitor& m, const std::string& messages) {
    mark_pager_active();
    for (char c : messages + "A") pager_ring().put(static_cast<uint8_t>(c));
    for (int i = 0; i < 50 && pager_ring().count() > 1; ++i) main_loop_pass(m);
    pager_ring().clear();
    for (int i = 0; i < 5; ++i) main_loop_pass(m);
}

// Messages from the pager are appended to a list data file of the test's own.
class Acceptance : public ScreenSession {
  protected:
    void SetUp() override {
        ScreenSession::SetUp();
        const std::filesystem::path data =
            testsupport::scratch_dir("kestra-accept-") / "kestra.dat";
        testsupport::write_file(data, "");
        ASSERT_TRUE(m.data.set_data_file_name(data.string()));
    }
    void TearDown() override { ScreenSession::TearDown(); }
};

TEST_F(Acceptance, HelpAboutShowsTheProgramInformationBox) {
    fill(3);
    redraw_screen(m);
    // The box: 17 rows of 55 columns in the middle of the screen; its
    // eleventh line counts the quakes.
    const int r0 = (30 - 17) / 2, c0 = (80 - 55) / 2;
    std::string first, count;
    idle_.on_wait = [&] {
        if (message_box_open(m) && first.empty()) {
            first = text_at(r0, c0, 37);
            count = text_at(r0 + 10, c0, 38);
        }
    };
    type("HA");
    EXPECT_EQ(first, "                 KESTRA  Version 2.80");
    EXPECT_EQ(count, "        Number of events in list:    3");
}

TEST_F(Acceptance, AnEditedDialogFieldKeepsItsOutline) {
    fill(1);
    redraw_screen(m);
    const TextMetrics& tm = text_metrics();
    // Field 1, the alarm magnitude: 5 cells at (3, 12) of the dialog's text
    // window; its outline's top edge runs along the top of those cells.
    auto top_edge_black = [&] {
        const OptionsDialogState& d = m.dialog;
        const int column = d.window_column + 12 - 1, row = d.window_row + 3 - 1;  // 0-based
        const int y = row * tm.cell_height;
        int black = 0;
        for (int x = column * tm.cell_width; x < (column + 5) * tm.cell_width; ++x)
            black += screen_surface().at(x, y) == 3;
        return black == 5 * tm.cell_width;
    };
    bool checked = false, drawn_at_open = false, kept = false;
    idle_.on_wait = [&] {
        if (checked || !m.dialog.open) return;
        if (m.dialog.field == 0) drawn_at_open = top_edge_black();
        if (m.dialog.field == 2) {
            kept = top_edge_black();
            checked = true;
        }
    };
    // Into the field, over its text and out again to the time zone.
    type("O<wait 10><Tab><wait 10><End><wait 10><Tab>");
    EXPECT_TRUE(checked);
    EXPECT_TRUE(drawn_at_open);
    EXPECT_TRUE(kept);
}

TEST_F(Acceptance, ALargeQuakeFromThePagerSoundsTheAlarm) {
    set_alarm_magnitude(m, 6.0);
    redraw_screen(m);
    receive(m, testing::quake_message("10000001", 45));
    ASSERT_EQ(m.list.count(), 1);
    EXPECT_FALSE(alarm_sounding(m));
    receive(m, testing::quake_message("10000002", 71));
    ASSERT_EQ(m.list.count(), 2);
    EXPECT_TRUE(alarm_sounding(m));
}

TEST_F(Acceptance, ADeletedQuakeLeavesTheMapWhenMoreMessagesFollowAtOnce) {
    // A false event away from the others, then a real one (selected).
    QuakeEvent false_event = quake_at_minute(0);
    false_event.latitude = 33.0;
    false_event.longitude = -120.0;
    ASSERT_GE(m.list.merge_event(false_event), 0);
    QuakeEvent real_event = quake_at_minute(1);
    ASSERT_GE(m.list.merge_event(real_event), 0);
    redraw_screen(m);
    const MapRect& r = m.map.rect;
    const Point p = to_screen(m.map.view, 33.0, -120.0);
    const int background = screen_colour(m, kColorMapBackground);
    ASSERT_NE(screen_surface().at(r.left + p.x, r.top + p.y), background);
    // Its deletion, directly followed by the next message.
    receive(m, "DE00000000CI\r\nA  pager alive\r\n");
    ASSERT_EQ(m.list.count(), 1);
    EXPECT_EQ(screen_surface().at(r.left + p.x, r.top + p.y), background);
}

TEST_F(Acceptance, AQuakeArrivingUnderAnOpenMenuStaysOnTheMapWhenTheMenuCloses) {
    fill(3);
    redraw_screen(m);
    type("V");
    ASSERT_EQ(open_menu_number(m), 2);
    // A new quake in the north-west of the map, under the View menu's box.
    const MapRect& r = m.map.rect;
    const Point p = to_screen(m.map.view, 36.0, -120.5);
    const TextMetrics& tm = text_metrics();
    ASSERT_GT(r.left + p.x, 7 * tm.cell_width);
    ASSERT_LT(r.left + p.x, 22 * tm.cell_width);
    ASSERT_LT(r.top + p.y, 8 * tm.cell_height);
    receive(m, testing::quake_message("10000003", 45, 360000, -1205000));
    ASSERT_EQ(m.list.count(), 4);
    type("<Esc>");
    ASSERT_EQ(open_menu_number(m), 0);
    EXPECT_NE(screen_surface().at(r.left + p.x, r.top + p.y),
              screen_colour(m, kColorMapBackground));
}

// The questions stay open while messages come in: the quake is stored under
// the box (list and data file), the answer typed meanwhile counts, and the
// screen shows the quake once the box closes.  Del deletes the quake it
// asked about, Delete All Except keeps it, though the new one is selected.
struct QuestionCase {
    const char* name;
    const char* keys;  // that ask the question
    bool quits;
    int left;  // quakes in the list afterwards
    bool asked_kept, new_kept;
};

class QuestionUnderMessages : public Acceptance,
                              public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionUnderMessages, TakesThemInAndShowsThemWhenItCloses) {
    const QuestionCase& c = GetParam();
    fill(3);
    select_index(m, 0);
    redraw_screen(m);
    mark_pager_active();
    const EventKey asked = event_key(m.list.record(0));
    const std::string message = testing::quake_message("10000009", 45);
    bool fed = false;
    idle_.on_wait = [&] {
        if (!message_box_open(m) || fed) return;
        // A message, the first character of the next one (it ends the
        // first: the test's clock stands while the framing waits), and the
        // answer typed just after.
        for (char ch : message + "A") pager_ring().put(static_cast<uint8_t>(ch));
        push_key('y');
        fed = true;
    };
    type(c.keys, 200);
    idle_.on_wait = nullptr;
    pager_ring().clear();
    ASSERT_TRUE(fed) << "no question was asked";
    EXPECT_FALSE(message_box_open(m));
    EXPECT_EQ(main_loop_running(m), !c.quits);
    EXPECT_NE(testsupport::read_file(m.data.data_file_name()).find("E 10000009CI"),
              std::string::npos);
    EXPECT_EQ(m.list.count(), c.left);
    EXPECT_EQ(m.list.find_event(asked) >= 0, c.asked_kept);
    EXPECT_EQ(m.list.find_event(event_key(std::string_view("10000009CI"), 'E')) >= 0, c.new_kept);
    // The screen is what a full drawing of the new state gives.
    const Surface shown = screen_surface();
    redraw_screen(m);
    EXPECT_TRUE(shown.pixels == screen_surface().pixels);
}

INSTANTIATE_TEST_SUITE_P(Commands, QuestionUnderMessages,
                         ::testing::Values(QuestionCase{"Quit", "q", true, 4, true, true},
                                           QuestionCase{"Delete", "<Del>", false, 3, false, true},
                                           QuestionCase{"DeleteAllExcept", "ex", false, 1, true,
                                                        false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// An information box keeps its way: a pager character closes it and waits
// for the main loop.
TEST_F(Acceptance, APagerCharacterClosesAnInformationBox) {
    fill(2);
    redraw_screen(m);
    mark_pager_active();
    set_quit_allowed(m, false);
    idle_.on_wait = [&] {
        if (message_box_open(m) && pager_ring().count() == 0) pager_ring().put('E');
    };
    const int64_t start = now_seconds();
    quit_command(m);
    idle_.on_wait = nullptr;
    EXPECT_LT(now_seconds() - start, 2);
    EXPECT_EQ(pager_ring().count(), 1);
    EXPECT_FALSE(message_box_open(m));
    pager_ring().clear();
}

TEST_F(Acceptance, RestoreListReadsTheFileOnTheScreenNotOnStandardOutput) {
    fill(2);
    redraw_screen(m);
    ::testing::internal::CaptureStdout();
    type("EL");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace kestra::screen_test
