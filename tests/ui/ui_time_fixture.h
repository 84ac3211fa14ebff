// Shared set-up of the clock, alarm, blanker, menu and dialog tests: a fake
// clock in a fixed time zone (EST5, no daylight saving), a monitor `m` with
// an empty quake list and its data file in a fresh folder, the recording
// speaker, an idle wait that moves the fake clock instead of sleeping, and
// a headless screen on request.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "core/archive.h"
#include "map/map.h"
#include "pager/link.h"
#include "pager/pager_line.h"
#include "pager/pager_status.h"
#include "platform/headless_screen.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "tests/core/list_test_support.h"
#include "ui/alarm.h"
#include "ui/blanker.h"
#include "ui/clock.h"
#include "ui/main_loop.h"
#include "ui/menus.h"
#include "ui/monitor.h"
#include "ui/options_dialog.h"

namespace kestra::test {

// The idle wait of a test: the fake clock moves on by the time asked (at
// least a millisecond), then the test's hook runs (to type a key or send a
// pager character at a chosen moment).
class FakeIdle final : public IdleWaiter {
  public:
    explicit FakeIdle(FakeClock& c) : clock_(c) {}
    void wait(int64_t max_ms) override {
        ++waits;
        clock_.advance_ms(std::max<int64_t>(max_ms, 1));
        if (on_wait) on_wait();
    }
    void wake() override {}
    std::function<void()> on_wait;
    int waits = 0;

  private:
    FakeClock& clock_;
};

class UiFixture : public ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        setenv("TZ", "EST5", 1);
        load_time_zone();
        use_pager_line(&line_);
        // The monitor's list data file is the fixture's.
        m.data.set_load_progress(nullptr);
        ASSERT_TRUE(m.data.set_data_file_name(path_));
        m.take_pager_messages();
        set_speaker(&speaker_);
        set_idle_waiter(&idle_);
    }
    void TearDown() override {
        if (screen_is_open()) close_screen();
        use_pager_line(nullptr);
        set_idle_waiter(nullptr);
        set_speaker(nullptr);
        ListFixture::TearDown();
    }
    void open_headless() { ASSERT_TRUE(open_screen(0x12, &headless_)); }

    KeyboardScope keyboard_;  // the process's keyboard: the test's own
    RecordingSpeaker speaker_;
    FakeIdle idle_{clock_};
    HeadlessScreen headless_;
    PagerLine line_;  // the test's own pager line (no port open)
    Monitor m;
};

}  // namespace kestra::test
