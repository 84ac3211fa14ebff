// The status-line clock's text, the once-a-second pace, the daily expiry at
// local midnight and the monthly archive at the change of month.
#include "ui/clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/ui/ui_time_fixture.h"

namespace kestra {
namespace {

using test::unix_seconds;

struct ClockTextCase {
    const char* zone;
    int64_t t;
    bool local;
    const char* expected;
};

class ClockTextTest : public test::UiFixture, public testing::WithParamInterface<ClockTextCase> {};

TEST_P(ClockTextTest, FormatsTheClock) {
    const ClockTextCase& c = GetParam();
    setenv("TZ", c.zone, 1);
    load_time_zone();
    EXPECT_EQ(clock_text(c.t, c.local), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, ClockTextTest,
    testing::Values(
        // 09:07:03 GMT is 1:07:03 in the morning in Los Angeles in winter.
        ClockTextCase{"PST8PDT", unix_seconds(2026, 1, 5, 9, 7, 3), true, " 1:07:03 AM PST"},
        ClockTextCase{"PST8PDT", unix_seconds(2026, 1, 5, 9, 7, 3), false, "09:07:03 GMT"},
        // Summer time: 20:00 GMT is 1 in the afternoon.
        ClockTextCase{"PST8PDT", unix_seconds(2026, 7, 4, 20, 0, 0), true, " 1:00:00 PM PDT"},
        // Two-digit hours keep their first digit.
        ClockTextCase{"PST8PDT", unix_seconds(2026, 1, 5, 18, 30, 0), true, "10:30:00 AM PST"},
        ClockTextCase{"PST8PDT", unix_seconds(2026, 1, 5, 20, 0, 59), true, "12:00:59 PM PST"},
        ClockTextCase{"EST5", unix_seconds(2026, 1, 5, 4, 59, 59), true, "11:59:59 PM EST"},
        ClockTextCase{"EST5", unix_seconds(2026, 1, 5, 23, 5, 9), false, "23:05:09 GMT"}));

class ClockTest : public test::UiFixture {
  protected:
    // A list data file with one quake at each of the GMT times.
    void load_quakes(std::initializer_list<int64_t> times) {
        std::string text(data_file_header());
        int n = 0;
        for (int64_t t : times) {
            BrokenDownTime b;
            ASSERT_TRUE(gmt_time(t, b));
            char id[11];
            std::snprintf(id, sizeof id, "%08dCI", ++n);
            text += event_line(id, b.year + 1900, b.month + 1, b.day, b.hour, b.minute, 0, 34, -118,
                               5, 3.0);
        }
        test::write_all(path_, text);
        ASSERT_EQ(load_quake_list(m.list, m.data), static_cast<int>(times.size()));
    }
};

TEST_F(ClockTest, OldQuakesLeaveTheListAtLocalMidnight) {
    m.list.set_history_length(1);
    // Local (EST) 2024-03-14 10:00 and 2024-03-15 10:00; local midnight is
    // 05:00 GMT.
    clock_.set_calendar_seconds(unix_seconds(2024, 3, 16, 4, 59, 50));
    load_quakes({unix_seconds(2024, 3, 14, 15, 0), unix_seconds(2024, 3, 15, 15, 0)});
    clock_start(m);
    clock_tick(m);
    EXPECT_EQ(m.list.count(), 2);
    clock_.advance_ms(9000);  // 23:59:59 local
    clock_tick(m);
    EXPECT_EQ(m.list.count(), 2);
    clock_.advance_ms(2000);  // 00:00:01 local
    clock_tick(m);
    ASSERT_EQ(m.list.count(), 1);
    EXPECT_EQ(std::string(m.list.record(0).id, 8), "00000002");
}

TEST_F(ClockTest, AJumpOfAWholeWeekIsNoChangeOfDay) {
    m.list.set_history_length(1);
    clock_.set_calendar_seconds(unix_seconds(2024, 3, 15, 16, 0));
    load_quakes({unix_seconds(2024, 3, 14, 15, 0), unix_seconds(2024, 3, 15, 15, 0)});
    clock_start(m);
    clock_tick(m);
    clock_.set_calendar_seconds(unix_seconds(2024, 3, 22, 16, 0));
    clock_tick(m);
    EXPECT_EQ(m.list.count(), 2);
    clock_.set_calendar_seconds(unix_seconds(2024, 3, 23, 16, 0));
    clock_tick(m);
    EXPECT_EQ(m.list.count(), 0);
}

// Across the changes to and from summer time the day still changes at local
// midnight, once a day, whatever the length of the day (23 or 25 hours).
struct DstCase {
    const char* name;
    int64_t from, to;              // GMT seconds walked, minute by minute
    int64_t midnight1, midnight2;  // the local midnights in between, in GMT
};
std::ostream& operator<<(std::ostream& o, const DstCase& c) {
    return o << c.name;
}
class DailyCheckAcrossDst : public test::UiFixture, public testing::WithParamInterface<DstCase> {};

TEST_P(DailyCheckAcrossDst, ChangesTheDayAtEachLocalMidnight) {
    const DstCase& c = GetParam();
    setenv("TZ", "PST8PDT", 1);
    load_time_zone();
    clock_.set_calendar_seconds(c.from);
    clock_start(m);
    std::vector<int64_t> changes;
    for (int64_t t = c.from; t <= c.to; t += 60) {
        clock_.set_calendar_seconds(t);
        if (daily_check(m)) changes.push_back(t);
    }
    EXPECT_EQ(changes, (std::vector<int64_t>{c.midnight1, c.midnight2}));
}

INSTANTIATE_TEST_SUITE_P(
    SummerTime, DailyCheckAcrossDst,
    testing::Values(
        // Sunday 10 March 2024 has 23 hours: midnight is 08:00 GMT before
        // it and 07:00 GMT after it.
        DstCase{"spring", unix_seconds(2024, 3, 10, 7, 0), unix_seconds(2024, 3, 11, 9, 0),
                unix_seconds(2024, 3, 10, 8, 0), unix_seconds(2024, 3, 11, 7, 0)},
        // Sunday 3 November 2024 has 25 hours: 07:00 GMT, then 08:00 GMT.
        DstCase{"autumn", unix_seconds(2024, 11, 3, 6, 0), unix_seconds(2024, 11, 4, 9, 0),
                unix_seconds(2024, 11, 3, 7, 0), unix_seconds(2024, 11, 4, 8, 0)}),
    [](const testing::TestParamInfo<DstCase>& i) { return std::string(i.param.name); });

TEST_F(ClockTest, TheDataFileIsArchivedAtTheChangeOfMonth) {
    m.archive.enabled = (true);
    // Quakes through January; the monitor runs into 1 February (local).
    std::string text(data_file_header());
    for (int day = 1; day <= 31; ++day) {
        char id[11];
        std::snprintf(id, sizeof id, "%08dCI", day);
        text += event_line(id, 2024, 1, day, 12, 0, 0, 34, -118, 5, 3.0);
    }
    test::write_all(path_, text);
    clock_.set_calendar_seconds(unix_seconds(2024, 2, 1, 4, 59, 58));  // 23:59:58 EST
    testing::internal::CaptureStdout();
    clock_start(m);
    testing::internal::GetCapturedStdout();
    clock_tick(m);
    const std::string archived = dir_ + "/ks124Jan.dat";
    EXPECT_FALSE(std::filesystem::exists(archived));
    clock_.advance_ms(3000);
    clock_tick(m);
    ASSERT_TRUE(std::filesystem::exists(archived));
    EXPECT_NE(test::read_all(archived).find("00000031CI"), std::string::npos);
    EXPECT_NE(test::read_all(path_).find("***ARCHIVE*** 2024/02/01 05:00:01"), std::string::npos);
}

TEST_F(ClockTest, AnIdleLoopWakesAFewTimesASecondAndSeesEachSecondPromptly) {
    // Start a third of the way into a second.
    clock_.set_calendar_seconds(unix_seconds(2024, 3, 15, 12, 0, 0));
    clock_.advance_ms(333);
    const int64_t start_ms = clock_.monotonic_ms() - 333;
    const int64_t start = unix_seconds(2024, 3, 15, 12, 0, 0);
    int64_t second = -1;
    int passes = 0;
    for (int i = 0; i < 400 && clock_.calendar_seconds() < unix_seconds(2024, 3, 15, 12, 0, 10);
         ++i) {
        clock_tick(m);
        ++passes;
        if (m.clock.last_second != second) {
            second = m.clock.last_second;
            // After the first second the new second is seen within the
            // probe interval of its start.
            if (second > start + 1) {
                const int64_t into = clock_.monotonic_ms() - start_ms - (second - start) * 1000;
                EXPECT_LT(into, 20) << second;
            }
        }
        const int sleep = clock_ms_to_next_tick(m);
        ASSERT_GT(sleep, 0);
        ASSERT_LE(sleep, 1000);
        clock_.advance_ms(sleep);
    }
    // Ten seconds: the first one found by probing, then a wake or two a second.
    EXPECT_LT(passes, 100 + 10 * 4);
}

}  // namespace
}  // namespace kestra
