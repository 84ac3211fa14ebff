/*
 * Checks how quake events are counted, rounded and printed, and how the quake list derives its
 * time cutoff and minimum magnitude. Times are built with a zero-based month, then turned into
 * minutes or text. The local half of the text depends on the time zone, and the cutoff on both the
 * zone and the installed clock. That state outlives a single test, so the tests that need it share
 * a fixture that sets a fixed zone first and restores the environment afterwards.
 */
#include "core/quake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/calendar.h"
#include "core/list_settings.h"
#include "core/quake_list.h"

namespace kestra {
namespace {

// The month counts from 0, so 11 is December. Nothing is range-checked, which lets a test pass
// second 60.
BrokenDownTime gmt_of(int year, int month, int day, int hour, int minute, int second) {
    BrokenDownTime t;
    t.year = int16_t(year - 1900);
    t.month = int16_t(month);
    t.day = int16_t(day);
    t.hour = int16_t(hour);
    t.minute = int16_t(minute);
    t.second = int16_t(second);
    return t;
}

class WithZone : public ::testing::Test {
  protected:
    void use_zone(const char* tz) {
        setenv("TZ", tz, 1);
        load_time_zone();
    }
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        // Copied, because the setenv in use_zone may invalidate the pointer from getenv; had_
        // keeps an unset TZ apart from an empty one.
        if (had_) saved_ = tz;
        use_zone("PST8PDT,M4.1.0,M10.5.0");
    }
    void TearDown() override {
        // The FakeClock is a local of the test body and is already destroyed here, so the pointer
        // to it must go.
        set_clock(nullptr);
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        load_time_zone();
    }
    std::string saved_;
    bool had_ = false;
};

TEST(Quake, BlankEventHoldsTheUnknownValues) {
    QuakeEvent e = blank_event();
    EXPECT_EQ(e.latitude, -9999.0);
    EXPECT_EQ(e.magnitude, -9999.0);
    EXPECT_FALSE(e.gmt_known());
    EXPECT_FALSE(e.local_known());
    EXPECT_EQ(e.milliseconds, -9999);
    for (int16_t q : e.quality) EXPECT_EQ(q, -9999);
    EXPECT_FALSE(e.note.has_value());
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.gmt.hour, 0);
}

TEST(Quake, MinutesSinceTheEndOf1989) {
    BrokenDownTime t = gmt_of(1990, 0, 1, 0, 0, 0);
    EXPECT_EQ(quake_minutes(t), 1440);
    t = gmt_of(1989, 11, 31, 0, 0, 0);
    EXPECT_EQ(quake_minutes(t), 0);
    t = gmt_of(1989, 11, 30, 23, 59, 0);
    EXPECT_EQ(quake_minutes(t), -1);
    t = gmt_of(1989, 11, 31, 23, 59, 60);  // carried into the next day in place
    EXPECT_EQ(quake_minutes(t), 1440);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.second, 0);
    t = gmt_of(2100, 0, 1, 0, 0, 0);  // far beyond 2038
    // 2447892 is the Julian day of 31 December 1989, the zero of the count.
    EXPECT_EQ(quake_minutes(t), (julian_day(2100, 0, 1) - 2447892) * 1440);
}

TEST(Quake, RecordDepthAndMagnitude) {
    // The unknown depth is scaled like any other: -99990 + 0.5 truncates to -99989, whose low 16
    // bits are 31083 (-99989 + 131072).
    EXPECT_EQ(record_depth(-9999.0), 31083);
    EXPECT_EQ(record_depth(12.34), 123);
    EXPECT_EQ(record_depth(12.35), 124);
    EXPECT_EQ(record_depth(-0.5), -4);  // -5 + 0.5 truncates toward zero
    EXPECT_EQ(record_magnitude(-9999.0), kNoMagnitude);
    EXPECT_EQ(record_magnitude(-9.5), kNoMagnitude);
    EXPECT_EQ(record_magnitude(-9.0), -89);
    EXPECT_EQ(record_magnitude(4.25), 43);
    EXPECT_EQ(record_magnitude(7.0), 70);
}

TEST(Quake, PositionText) {
    QuakeEvent e = blank_event();
    e.magnitude = 4.3;
    e.latitude = 34.2125;
    e.longitude = -118.5375;
    e.depth = 10.55;
    char text[kPositionTextSize];
    format_position_text(e, text);
    // The fraction .2125 of a degree is 12.75 minutes, hence 12'45". The degree sign is octal
    // because such an escape ends after three digits, while a hex one would swallow the digits
    // that follow.
    EXPECT_STREQ(text, " 4.334\37012'45\"N118\37032'15\"W 10.6");
    EXPECT_EQ(std::strlen(text), 30u);

    e.magnitude = -9999.0;
    e.depth = -9999.0;
    e.latitude = -5.0;
    e.longitude = 5.0;
    format_position_text(e, text);
    // Unknown values keep their column widths, four for the magnitude and five for the depth, so
    // the text is still 30 characters.
    EXPECT_STREQ(text, " ??? 5\37000'00\"S  5\37000'00\"E     ");

    e.magnitude = -9.5;  // printed, though the record has no magnitude
    format_position_text(e, text);
    EXPECT_EQ(std::string(text, 4), "-9.5");
}

TEST_F(WithZone, TimeText) {
    QuakeEvent e = blank_event();
    char text[kTimeTextSize];
    EXPECT_FALSE(format_time_text(e, text));

    e.gmt = gmt_of(1994, 0, 17, 12, 30, 55);
    normalise_time(e.gmt);
    ASSERT_TRUE(gmt_to_local(&e.gmt, &e.local));
    ASSERT_TRUE(format_time_text(e, text));
    // The fields follow each other without separators: "Jan 17, 94" runs straight into "01/17".
    EXPECT_STREQ(text, "Jan 17, 9401/17 12:30:55Jan 17, 9401/17 04:30 4 am PST");

    e.gmt = gmt_of(2040, 6, 1, 21, 5, 0);
    ASSERT_TRUE(gmt_to_local(&e.gmt, &e.local));
    ASSERT_TRUE(format_time_text(e, text));
    EXPECT_STREQ(text, "Jul 01, 4007/01 21:05:00Jul 01, 4007/01 14:05 2 pm PDT");

    // An unknown local year alone blanks the whole local half; the GMT half still prints and the
    // call succeeds.
    e.local.year = kUnknownInt;
    ASSERT_TRUE(format_time_text(e, text));
    EXPECT_STREQ(text, "Jul 01, 4007/01 21:05:00No localtime?? ??:???? ?? ???");
}

TEST_F(WithZone, CutoffIsLocalMidnightHistoryDaysAgo) {
    // 1994-01-17 04:31 local (12:31 GMT): local midnight was 08:00 GMT.
    BrokenDownTime now = gmt_of(1994, 0, 17, 12, 31, 0);
    FakeClock fake(gmt_to_calendar_seconds(now) - kUnixEpochCalendarSeconds);
    set_clock(&fake);
    BrokenDownTime midnight = gmt_of(1994, 0, 17, 8, 0, 0);
    int32_t today = quake_minutes(midnight);
    EXPECT_EQ(list_cutoff(0), today);
    EXPECT_EQ(list_cutoff(7), today - 7 * 1440);
    // A negative history gives one above the lowest 32-bit value, not today + 1440.
    EXPECT_EQ(list_cutoff(-1), -2147483647);
    QuakeList list;
    list.set_history_length(3);
    EXPECT_EQ(list.list_cutoff(), today - 3 * 1440);

    // East of Greenwich, in summer time, after 2038.
    use_zone("CET-1CEST,M3.5.0,M10.5.0/3");
    now = gmt_of(2045, 6, 10, 22, 30, 0);  // 00:30 on 11 July local
    fake.set_calendar_seconds(gmt_to_calendar_seconds(now) - kUnixEpochCalendarSeconds);
    // Summer time is two hours ahead of GMT, so local midnight of 11 July falls on 10 July in GMT.
    midnight = gmt_of(2045, 6, 10, 22, 0, 0);
    EXPECT_EQ(list_cutoff(0), quake_minutes(midnight));
}

TEST(ListSettings, MinimumMagnitudeIsClampedAndRounded) {
    QuakeList list;
    list.set_minimum_magnitude(12.0);
    EXPECT_DOUBLE_EQ(list.settings().minimum_magnitude, 9.9);
    list.set_minimum_magnitude(-20.0);  // -90 + 0.5 truncates toward zero to -89
    EXPECT_DOUBLE_EQ(list.settings().minimum_magnitude, -8.9);
    // Rounded in tenths: 30.4 + 0.5 truncates to 30, and 30.6 + 0.5 below to 31.
    list.set_minimum_magnitude(3.04);
    EXPECT_DOUBLE_EQ(list.settings().minimum_magnitude, 3.0);
    list.set_minimum_magnitude(3.06);
    EXPECT_DOUBLE_EQ(list.settings().minimum_magnitude, 3.1);
    EXPECT_EQ(QuakeList().settings().history_days, 7);
}

}  // namespace
}  // namespace kestra
