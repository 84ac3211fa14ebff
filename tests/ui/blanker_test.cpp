// The screen blanker: its start after the delay, the black screen with the
// wandering text and the dots, the end on a key or a pager message, and the
// shuffle generator.
#include "ui/blanker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/pager/message_builders.h"
#include "tests/ui/ui_time_fixture.h"

namespace kestra {
namespace {

class BlankerTest : public test::UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        open_headless();
        ASSERT_TRUE(set_blank_delay_minutes(m, 1));
        clock_start(m);
        start_ = now_seconds();
        clock_tick(m);
    }
    // Runs the clock for `ms` of fake time in steps of 100 ms.
    void run_clock(int ms) {
        for (int i = 0; i < ms / 100; ++i) {
            clock_tick(m);
            clock_.advance_ms(100);
        }
    }
    int64_t start_ = 0;
};

TEST_F(BlankerTest, BlanksAfterItsDelayAndAKeyBringsTheScreenBack) {
    Surface seen;
    bool blanked_seen = false;
    idle_.on_wait = [&] {
        if (!blanked_seen) {
            blanked_seen = screen_blanked(m);
            seen = screen_surface();
        }
        if (now_seconds() >= start_ + 70) push_key('k');
    };
    run_clock(59000);
    EXPECT_EQ(idle_.waits, 0);
    EXPECT_FALSE(screen_blanked(m));
    run_clock(2100);  // the clock second after the deadline
    ASSERT_TRUE(blanked_seen);
    EXPECT_FALSE(screen_blanked(m));
    EXPECT_GE(now_seconds(), start_ + 70);
    // The waking key is not acted on, and the deadline starts again.
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(m.blanker.deadline, now_seconds() + 60);

    // On the black screen only the text's box and the single lit dots differ
    // from black.
    const BlankerState& b = m.blanker;
    const TextMetrics& tm = text_metrics();
    int text_pixels = 0, stray = 0;
    for (int y = 0; y < seen.height; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            if (seen.at(x, y) == 3) continue;
            const bool in_box = x >= b.message_column * tm.cell_width &&
                                x < (b.message_column + 16) * tm.cell_width &&
                                y >= b.message_row * tm.cell_height &&
                                y < (b.message_row + 2) * tm.cell_height;
            (in_box ? text_pixels : stray) += 1;
        }
    }
    EXPECT_GT(text_pixels, 100);
    EXPECT_LE(stray, 1);
}

TEST_F(BlankerTest, AnAcceptedPagerMessageEndsIt) {
    ASSERT_GT(m.list.prepare_quake_list(), -1);
    mark_pager_active();
    testing::EventFields f;
    f.year = 2024, f.month = 3, f.day = 15, f.hour = 11;
    // A quake message, and the first character of the next one.
    const std::string message =
        testing::with_e_check(testing::event_head(f) + testing::event_tail()) + "\r\nM";
    bool sent = false;
    idle_.on_wait = [&] {
        if (now_seconds() == start_ + 65 && !sent) {
            sent = true;
            for (char c : message) pager_ring().put(static_cast<uint8_t>(c));
        }
    };
    run_clock(61100);
    EXPECT_FALSE(screen_blanked(m));
    EXPECT_EQ(now_seconds(), start_ + 65);
    EXPECT_EQ(pager_ring().count(), 1);  // the next message waits for the main loop
    EXPECT_EQ(m.list.count(), 1);
}

TEST_F(BlankerTest, ADelayOfZeroNeverBlanks) {
    ASSERT_TRUE(set_blank_delay_minutes(m, 0));
    restart_blank_delay(m);
    clock_.advance_ms(86400 * 1000);
    clock_tick(m);
    EXPECT_FALSE(screen_blanked(m));
    EXPECT_EQ(idle_.waits, 0);
}

TEST_F(BlankerTest, TheTextMovesEveryThirteenSeconds) {
    std::set<int64_t> moves;
    int64_t last_deadline = 0;
    idle_.on_wait = [&] {
        if (m.blanker.deadline != last_deadline) {
            last_deadline = m.blanker.deadline;
            moves.insert(now_seconds());
        }
        if (now_seconds() >= start_ + 61 + 45) push_key(' ');
    };
    run_clock(61100);
    // Placed at once, then moved three times in 45 seconds.
    ASSERT_EQ(moves.size(), 4u);
    int64_t previous = *moves.begin();
    for (auto it = std::next(moves.begin()); it != moves.end(); ++it) {
        EXPECT_EQ(*it - previous, 14);  // "later than" the 13 seconds
        previous = *it;
    }
}

TEST(BlankerDots, CountFollowsTheScreenSize) {
    EXPECT_EQ(blanker_dot_count(640, 480), 692);
    EXPECT_EQ(blanker_dot_count(800, 600), 866);
}

TEST(RandomUpto, ZeroGivesZeroAndOneGivesBoth) {
    RandomState random;
    std::set<int> ones;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(random_upto(random, 0), 0);
        ones.insert(random_upto(random, 1));
    }
    EXPECT_EQ(ones, (std::set<int>{0, 1}));
}

TEST(RandomUpto, StaysInRangeAndReachesBothEnds) {
    RandomState random;
    for (int n : {15, 639, 479, 32767}) {
        int lo = n, hi = 0;
        for (int i = 0; i < 200000; ++i) {
            const int v = random_upto(random, n);
            ASSERT_GE(v, 0);
            ASSERT_LE(v, n);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_EQ(lo, 0) << n;
        EXPECT_GE(hi, n - n / 1000) << n;
    }
}

TEST(RandomUpto, ANegativeArgumentReseeds) {
    RandomState random;
    std::vector<int> first, second;
    first.push_back(random_upto(random, -100));
    for (int i = 0; i < 50; ++i) first.push_back(random_upto(random, 100));
    second.push_back(random_upto(random, -100));
    for (int i = 0; i < 50; ++i) second.push_back(random_upto(random, 100));
    EXPECT_EQ(first, second);
}

TEST(RandomUpto, TheRuntimeGeneratorIsTheClassicOne) {
    // The first values of the Microsoft C library's rand after srand(1).
    RandomState random;
    runtime_srand(random, 1);
    for (int expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358})
        EXPECT_EQ(runtime_rand(random), expected);
}

}  // namespace
}  // namespace kestra
