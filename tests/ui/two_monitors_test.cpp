// Two monitors side by side in one process: each Monitor holds its own
// quake list, data file, map, settings and screen state, so what one takes
// in, sounds or shows leaves the other as it was.  They share what is one
// per process: the platform's screen (drawn by one, then by the other), the
// keyboard, the clock, the speaker and the pager line (whose messages go to
// the monitor that took it last).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "pager/framing.h"
#include "tests/pager/message_builders.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/screen_session.h"

namespace kestra::screen_test {
namespace {

int16_t process(const std::string& message) {
    std::vector<char> b(message.begin(), message.end());
    b.push_back('\0');
    return process_message(b.data(), static_cast<int>(message.size()));
}

std::string id_of(const Monitor& monitor, int i) {
    return std::string(monitor.list.record(i).id, 8);
}

// The session's own monitor `m` is the first; the second is made here,
// each with its list data file in a folder of the test's own.
class TwoMonitors : public ScreenSession {
  protected:
    void SetUp() override {
        ScreenSession::SetUp();
        dir_ = testsupport::scratch_dir("kestra-two-");
        for (auto [monitor, name] : {std::pair{&m, "a.dat"}, std::pair{&b, "b.dat"}}) {
            const std::string path = (dir_ / name).string();
            ASSERT_TRUE(append_to_list_file(path, ""));
            ASSERT_TRUE(monitor->data.set_data_file_name(path));
            monitor->data.set_load_progress(nullptr);
        }
        b.list.settings().history_days = -1;
        set_time_zone_local(b, false);
        ASSERT_EQ(b.list.prepare_quake_list(), 0);
        // The second monitor's map on the screen the first opened.
        b.map.kit.kit_ready();
        compute_layout(b);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        ScreenSession::TearDown();
    }
    static int events_in(const std::string& text) {
        int n = 0;
        for (size_t at = text.find("\nE "); at != std::string::npos; at = text.find("\nE ", at + 1))
            ++n;
        return n;
    }

    std::filesystem::path dir_;
    Monitor b;
};

TEST_F(TwoMonitors, EachKeepsItsOwnListFileSettingsAndScreen) {
    set_alarm_magnitude(m, 4.0);
    set_alarm_magnitude(b, 9.0);

    // The pager line's messages go to the monitor that took it.
    m.take_pager_messages();
    ASSERT_GT(process(testing::quake_message("10000001", 45)), 0);
    ASSERT_GT(process(testing::quake_message("10000002", 30)), 0);
    b.take_pager_messages();
    ASSERT_GT(process(testing::quake_message("20000001", 45)), 0);

    ASSERT_EQ(m.list.count(), 2);
    EXPECT_EQ(id_of(m, 0), "10000001");
    EXPECT_EQ(id_of(m, 1), "10000002");
    ASSERT_EQ(b.list.count(), 1);
    EXPECT_EQ(id_of(b, 0), "20000001");

    // Each data file holds its own monitor's lines.
    const std::string a_text = testsupport::read_file(dir_ / "a.dat");
    const std::string b_text = testsupport::read_file(dir_ / "b.dat");
    EXPECT_EQ(events_in(a_text), 2);
    EXPECT_EQ(events_in(b_text), 1);
    EXPECT_NE(a_text.find("10000001"), std::string::npos);
    EXPECT_EQ(a_text.find("20000001"), std::string::npos);
    EXPECT_NE(b_text.find("20000001"), std::string::npos);

    // The magnitude 4.5 sounds the first monitor's alarm (4.0), not the
    // second's (9.0).
    EXPECT_TRUE(alarm_sounding(m));
    EXPECT_FALSE(alarm_sounding(b));
    stop_alarm(m);

    // Each one's selection and screen: the first shows its two quakes with
    // the newest selected, the second its one.
    redraw_screen(m);
    EXPECT_EQ(m.window.selection, 1);
    EXPECT_EQ(list_row(1).substr(0, 9), "03/15 11:");
    EXPECT_EQ(list_row(3), std::string(kEndOfListLine));
    select_index(m, 0);
    redraw_screen(b);
    EXPECT_EQ(b.window.selection, 0);
    EXPECT_EQ(cells(screen_layout(b).heading_row + 2, screen_layout(b).list_column, 15),
              std::string(kEndOfListLine));
    EXPECT_EQ(m.window.selection, 0);  // the second's drawing left the first's alone

    // A setting of one is not the other's.
    set_legend_shown(b, true);
    EXPECT_TRUE(legend_shown(b));
    EXPECT_FALSE(legend_shown(m));
    EXPECT_NE(screen_layout(b).list_height, screen_layout(m).list_height);
}

// Deleting in one leaves the other's list, file and window as they were.
TEST_F(TwoMonitors, AnEditInOneIsNotSeenByTheOther) {
    m.take_pager_messages();
    ASSERT_GT(process(testing::quake_message("10000001", 30)), 0);
    b.take_pager_messages();
    ASSERT_GT(process(testing::quake_message("10000001", 30)), 0);  // the same quake
    redraw_screen(m);
    m.list.delete_event(0);
    EXPECT_EQ(m.list.count(), 0);
    ASSERT_EQ(b.list.count(), 1);
    EXPECT_EQ(id_of(b, 0), "10000001");
    EXPECT_EQ(b.window.selection, 0);
}

}  // namespace
}  // namespace kestra::screen_test
