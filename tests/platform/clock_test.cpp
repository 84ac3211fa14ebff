/*
 * Tests the replaceable clock and the conversions between calendar seconds, broken-down time and
 * text. Both tests change state shared by the whole process, the installed clock and the TZ
 * variable, and restore it at their end so that later tests are not affected.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kestra {
namespace {

TEST(Clock, FakeClockMovesOnlyWhenTold) {
    FakeClock fake(1000, 50);
    set_clock(&fake);
    EXPECT_EQ(now_seconds(), 1000);
    EXPECT_EQ(now_ms(), 50);
    fake.advance_ms(999);
    EXPECT_EQ(now_seconds(), 1000);
    EXPECT_EQ(now_ms(), 1049);
    // Milliseconds add up across calls: 999 and 1 make the full second that moves 1000 to 1001.
    fake.advance_ms(1);
    EXPECT_EQ(now_seconds(), 1001);
    fake.set_calendar_seconds(-5);
    EXPECT_EQ(now_seconds(), -5);
    // Must happen before the fake goes out of scope, since the installed pointer refers to this
    // local object.
    set_clock(nullptr);
    EXPECT_GT(now_seconds(), 1700000000);  // the system clock again
    int64_t a = now_ms();
    EXPECT_GE(now_ms(), a);
}

TEST(Clock, GmtLocalAndZoneNames) {
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    load_time_zone();
    BrokenDownTime t;
    ASSERT_TRUE(gmt_time(0, t));
    EXPECT_EQ(t.year, 70);
    EXPECT_EQ(t.month, 0);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.weekday, 4);
    // Five hours before the epoch is 19:00 on 31 December 1969; years count from 1900.
    ASSERT_TRUE(local_time(0, t));
    EXPECT_EQ(t.year, 69);
    EXPECT_EQ(t.hour, 19);
    EXPECT_EQ(t.daylight, 0);
    // 2040-07-01 12:00 GMT is past the signed 32-bit limit.
    ASSERT_TRUE(local_time(2224756800, t));
    EXPECT_EQ(t.year, 140);
    EXPECT_EQ(t.hour, 8);
    EXPECT_EQ(t.daylight, 1);
    EXPECT_EQ(zone_name(false), "EST");
    EXPECT_EQ(zone_name(true), "EDT");

    int64_t back = 0;
    ASSERT_TRUE(calendar_from_local(t, back));
    EXPECT_EQ(back, 2224756800);

    EXPECT_EQ(format_time("%Y/%m/%d %H:%M:%S %z", t), "2040/07/01 08:00:00 EDT");
    EXPECT_EQ(format_time("100%% %b", t), "100% Jul");
    char small[4];
    // "2040" needs five bytes with its terminator.
    EXPECT_EQ(format_time(small, sizeof small, "%Y", t), 0u);  // does not fit
    EXPECT_STREQ(small, "");
    unsetenv("TZ");
    load_time_zone();
}

}  // namespace
}  // namespace kestra
