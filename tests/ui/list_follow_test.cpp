// The list window follows the quake list (the monitor's ListObserver): a
// quake that leaves the list redraws the map only when the window showed
// the list and the quake was on the map, and waits while pager characters
// are there to be taken; a list cut down, emptied or reloaded leaves the
// window where its commands need it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/list_file.h"
#include "core/list_line.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/screen_session.h"

namespace kestra::screen_test {
namespace {

class ListFollow : public ScreenSession {
  protected:
    void SetUp() override {
        ScreenSession::SetUp();
        fill(3);
        redraw_screen(m);
        ASSERT_TRUE(is_on_map(m.map, 34.5f, -118.25f));
        // A pixel of the map away from the quakes: a redraw of the map puts
        // its own colour back over a mark made there.
        x_ = m.map.rect.left + 4;
        y_ = m.map.rect.top + 4;
        background_ = screen_surface().at(x_, y_);
    }
    void mark() {
        screen_surface().pixels[static_cast<size_t>(y_) * screen_surface().width + x_] =
            static_cast<uint8_t>((background_ + 1) % 16);
    }
    bool map_redrawn() const { return screen_surface().at(x_, y_) == background_; }

    int x_ = 0, y_ = 0;
    int background_ = 0;
};

TEST_F(ListFollow, AQuakeOnTheMapLeavingTheShownListRedrawsTheMap) {
    ASSERT_GT(m.window.window_row, 0);
    mark();
    m.list.delete_event(1);
    EXPECT_TRUE(map_redrawn());
    EXPECT_EQ(m.list.count(), 2);
}

TEST_F(ListFollow, NotWhileTheWindowIsNotShowingTheList) {
    m.window.window_row = 0;
    mark();
    m.list.delete_event(1);
    EXPECT_FALSE(map_redrawn());
}

TEST_F(ListFollow, NorForAQuakeOffTheMap) {
    QuakeEvent far = quake_at_minute(10);
    far.latitude = -60.0;
    far.longitude = 100.0;
    ASSERT_FALSE(is_on_map(m.map, -60.0f, 100.0f));
    const int index = m.list.merge_event(far);
    ASSERT_GE(index, 0);
    mark();
    m.list.delete_event(index);
    EXPECT_FALSE(map_redrawn());
}

// The last quake selected on the window's top row: the window follows the
// removal before the map is asked, and the map is still redrawn.
TEST_F(ListFollow, TheSelectedLastQuakeOnTheTopRowStillRedrawsTheMap) {
    m.list.delete_event(0);
    m.list.delete_event(0);
    select_index(m, 0);
    ASSERT_EQ(m.window.window_row, 1);
    mark();
    m.list.delete_event(0);
    EXPECT_EQ(m.list.count(), 0);
    EXPECT_TRUE(map_redrawn());
}

// Characters waiting on the pager line: the map waits until they have been
// taken, then the main loop's idle pass redraws it once.
TEST_F(ListFollow, ThePagersCharactersComeFirst) {
    mark_pager_active();
    pager_ring().put('A');
    mark();
    m.list.delete_event(1);
    EXPECT_FALSE(map_redrawn());
    EXPECT_TRUE(m.window.map_redraw_waiting);
    redraw_map_after_removals(m);  // still waiting: nothing yet
    EXPECT_FALSE(map_redrawn());
    pager_ring().clear();
    redraw_map_after_removals(m);
    EXPECT_TRUE(map_redrawn());
    EXPECT_FALSE(m.window.map_redraw_waiting);
}

TEST_F(ListFollow, KeepingPartOfTheListSelectsItsFirstQuakeOnTheFirstRow) {
    select_index(m, 2);
    m.list.keep_following(2, 15);
    EXPECT_EQ(m.list.count(), 1);
    EXPECT_EQ(m.window.selection, 0);
    EXPECT_EQ(m.window.window_row, 1);
    EXPECT_EQ(list_row(1).substr(0, 11), "03/14 00:02");
    EXPECT_EQ(list_row(2), std::string(kEndOfListLine));
}

TEST_F(ListFollow, ExpiringTakesTheWindowOffTheList) {
    m.list.expire_old_events();
    EXPECT_EQ(m.window.window_row, 0);
    EXPECT_EQ(m.window.selection, 0);
    EXPECT_FALSE(cursor_bar_shown(m));
}

// Restore List: the window is cleared, the list read again from the data
// file, and the whole screen drawn with what it holds now.
TEST_F(ListFollow, AReloadShowsTheFileAsItIsNow) {
    const std::string path = testsupport::scratch_dir("kestra-follow-") / "kestra.dat";
    QuakeEvent e = quake_at_minute(30);
    ASSERT_TRUE(append_to_list_file(path, format_event_line(e)));
    ASSERT_TRUE(m.data.set_data_file_name(path));
    m.data.set_load_progress(nullptr);
    EXPECT_EQ(reload_quake_list(m), 1);
    EXPECT_EQ(list_row(1).substr(0, 11), "03/14 00:30");
    EXPECT_EQ(list_row(2), std::string(kEndOfListLine));
    EXPECT_EQ(list_row(3), std::string(15, ' '));
    EXPECT_TRUE(cursor_bar_shown(m));
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

}  // namespace
}  // namespace kestra::screen_test
