/*
 * Checks the conversions between calendar dates, Julian day numbers, broken-down times and second
 * counts. Fixed values pin down the edges, and long loops compare the results with std::chrono and
 * with a separately written Julian-calendar formula. Months count from 0 throughout, there is no
 * year 0, and 1582-10-04 is followed directly by 1582-10-15. The zone tests at the end depend on
 * the TZ variable, which the fixture sets, loads and puts back.
 */
#include "core/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace kestra {
namespace {

// The month is zero-based and may lie outside 0 to 11. The day number must come out the same as
// for the carried date.
struct DayCase {
    int32_t year, month, day;
    int32_t jd;
};

class JulianDayKnown : public ::testing::TestWithParam<DayCase> {};

TEST_P(JulianDayKnown, MatchesTheKnownDayNumber) {
    const DayCase& c = GetParam();
    EXPECT_EQ(julian_day(c.year, c.month, c.day), c.jd);
    CalendarDate d = date_from_julian_day(c.jd);
    // Months outside 0-11 carry into the year, so compare the carried date.
    int32_t y = c.year, m = c.month;
    // Month 14 of 1999 becomes month 2 of 2000, and month -10 of 2001 becomes month 2 of 2000. A
    // step between the years -1 and 1 skips 0.
    while (m > 11) {
        m -= 12;
        y = y == -1 ? 1 : y + 1;
    }
    while (m < 0) {
        m += 12;
        y = y == 1 ? -1 : y - 1;
    }
    EXPECT_EQ(d, (CalendarDate{y, m, c.day}));
}

INSTANTIATE_TEST_SUITE_P(
    Calendar, JulianDayKnown,
    ::testing::Values(DayCase{1970, 0, 1, 2440588}, DayCase{1582, 9, 15, 2299161},
                      DayCase{1582, 9, 4, 2299160}, DayCase{1989, 11, 31, 2447892},
                      DayCase{1899, 11, 31, 2415020}, DayCase{2000, 2, 1, 2451605},
                      DayCase{1999, 14, 1, 2451605},  // month 14 of 1999 is March 2000
                      DayCase{2001, -10, 1, 2451605}, DayCase{2038, 0, 19, 2465443},
                      DayCase{2106, 1, 7, 2490298}));

// Days of the year count from 1. October 15, 1582 is day 278 because 273 days precede October and
// only the 1st to 4th come before it in that month. The same ten dropped days make the year 355
// long. Weekdays count from Sunday as 0, and day number -1 must still give 0 and not a negative
// remainder.
TEST(Calendar, LeapDaysAndCenturies) {
    EXPECT_EQ(julian_day(2000, 1, 29) - julian_day(2000, 1, 28), 1);
    EXPECT_EQ(julian_day(1900, 2, 1) - julian_day(1900, 1, 28), 1);
    EXPECT_TRUE(is_leap_year(1600));
    EXPECT_TRUE(is_leap_year(2000));
    EXPECT_TRUE(is_leap_year(1500));  // Julian rule before 1700
    EXPECT_FALSE(is_leap_year(1700));
    EXPECT_FALSE(is_leap_year(1900));
    EXPECT_FALSE(is_leap_year(4000));
    EXPECT_FALSE(is_leap_year(2001));
    EXPECT_EQ(day_of_year(2000, 11, 31), 366);
    EXPECT_EQ(day_of_year(1999, 11, 31), 365);
    EXPECT_EQ(day_of_year(1582, 9, 15), 278);
    EXPECT_EQ(year_length(1582), 355);
    EXPECT_EQ(day_of_week(2440588), 4);  // 1970-01-01 was a Thursday
    EXPECT_EQ(day_of_week(0), 1);
    EXPECT_EQ(day_of_week(-1), 0);
}

// Independent oracle: the standard library's proleptic Gregorian calendar
// from 1582-10-15 on, and the classic Julian-calendar day-number formula
// before it.
TEST(Calendar, AgreesWithCivilCalendarsDayByDay) {
    using namespace std::chrono;
    const int32_t gregorian_start = 2299161;
    // The loop stops at 3999 because is_leap_year denies 4000 a leap day, while std::chrono grants
    // it one.
    for (int32_t year = 1; year <= 3999; ++year) {
        for (int32_t month = 0; month < 12; ++month) {
            unsigned last =
                static_cast<unsigned>((std::chrono::year{year} /
                                       std::chrono::month{unsigned(month + 1)} / std::chrono::last)
                                          .day());
            for (unsigned day = 1; day <= 31; ++day) {
                int32_t expected;
                int32_t jd = julian_day(year, month, int32_t(day));
                // Month 9 is October, so this branch takes everything up to 1582-10-04. The 5th to
                // the 14th do not exist and are skipped in the other branch.
                if (year < 1582 || (year == 1582 && (month < 9 || (month == 9 && day <= 4)))) {
                    // The formula counts years from March, so a is 1 for January and February and
                    // moves them to the end of the year before. For 1582-10-04: a = 0, y = 6382, m
                    // = 7, and 4 + 214 + 2329430 + 1595 - 32083 = 2299160.
                    int32_t a = (14 - (month + 1)) / 12;
                    int32_t y = year + 4800 - a;
                    int32_t m = month + 1 + 12 * a - 3;
                    // The value in last follows the Gregorian rule, which gives February 1500 only
                    // 28 days. The Julian rule gives it 29, so February is worked out here.
                    int32_t julian_last = (month == 1) ? (year % 4 == 0 ? 29 : 28) : int32_t(last);
                    if (int32_t(day) > julian_last) continue;
                    expected = int32_t(day) + (153 * m + 2) / 5 + 365 * y + y / 4 - 32083;
                } else {
                    if (year == 1582 && month == 9 && day < 15) continue;
                    if (day > last) continue;
                    sys_days sd = std::chrono::year{year} /
                                  std::chrono::month{unsigned(month + 1)} / std::chrono::day{day};
                    // sys_days counts from 1970-01-01, whose day number is 2440588.
                    expected = int32_t(sd.time_since_epoch().count()) + 2440588;
                    ASSERT_GE(expected, gregorian_start);
                }
                ASSERT_EQ(jd, expected) << year << "-" << month + 1 << "-" << day;
                ASSERT_EQ(date_from_julian_day(jd), (CalendarDate{year, month, int32_t(day)}))
                    << "jd " << jd;
                ASSERT_EQ(day_of_week(jd), int32_t(((jd + 1) % 7 + 7) % 7));
            }
        }
    }
}

// The range starts at day number 0, far before the year 1, and runs past the year 10000. That
// takes in the years where the leap rule differs from std::chrono, so only the round trip is
// checked.
TEST(Calendar, DayNumbersRoundTripAcrossTheEras) {
    // Before the year 1 (no year 0) and far into the future.
    for (int32_t jd = 0; jd < 5400000; jd += 7) {
        CalendarDate d = date_from_julian_day(jd);
        ASSERT_NE(d.year, 0);
        ASSERT_EQ(julian_day(d.year, d.month, d.day), jd)
            << d.year << "/" << d.month << "/" << d.day;
    }
    // December 31 of the year -1 and January 1 of the year 1 are neighbouring days.
    EXPECT_EQ(julian_day(1, 0, 1) - julian_day(-1, 11, 31), 1);
}

// Takes the full year and stores it as an offset from 1900. Nothing is range-checked or carried,
// so a second of 60 or -1 reaches the function under test unchanged.
BrokenDownTime tm_of(int year, int month, int day, int hour, int minute, int second) {
    BrokenDownTime t;
    t.year = int16_t(year - 1900);
    t.month = int16_t(month);
    t.day = int16_t(day);
    t.hour = int16_t(hour);
    t.minute = int16_t(minute);
    t.second = int16_t(second);
    return t;
}

TEST(Calendar, NormaliseCarriesIntoTheDate) {
    BrokenDownTime t = tm_of(1999, 11, 31, 23, 59, 60);
    // Set to 1 so that the later check for 0 shows that normalising clears the flag.
    t.daylight = 1;
    int32_t jd = normalise_time(t);
    EXPECT_EQ(jd, julian_day(2000, 0, 1));
    EXPECT_EQ(t.year, 100);
    EXPECT_EQ(t.month, 0);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.yearday, 0);
    EXPECT_EQ(t.weekday, 6);  // Saturday
    EXPECT_EQ(t.daylight, 0);

    // One second before March 1, 2000 borrows through minute, hour, day and month to February 29,
    // 23:59:59. The day of the year counts from 0 here: 31 + 28 = 59.
    BrokenDownTime back = tm_of(2000, 2, 1, 0, 0, -1);
    normalise_time(back);
    EXPECT_EQ(back.month, 1);
    EXPECT_EQ(back.day, 29);
    EXPECT_EQ(back.hour, 23);
    EXPECT_EQ(back.second, 59);
    EXPECT_EQ(back.yearday, 59);
}

// Every day number of every month (the 29th to 31st also where the month is
// shorter) with times at the ends of the day, against the standard
// library's civil calendar: the date the time falls on, its day of the
// year and of the week.
TEST(Calendar, NormaliseAgreesWithTheCivilCalendar) {
    using namespace std::chrono;
    // Some times carry within the day and others into the next: 0:60:61 is 3661 seconds, or
    // 01:01:01, while 23:59:60 and 23:60:00 are both 86400 seconds, midnight of the following day.
    const int times[][3] = {{0, 0, 0},   {12, 34, 56}, {23, 59, 59}, {23, 59, 60},
                            {23, 60, 0}, {0, 60, 61},  {22, 60, 60}};
    for (int32_t year = 1695; year <= 2105; ++year) {
        for (int32_t month = 0; month < 12; ++month) {
            for (int32_t day = 1; day <= 31; ++day) {
                for (const auto& hms : times) {
                    BrokenDownTime t = tm_of(year, month, day, hms[0], hms[1], hms[2]);
                    const int32_t jd = normalise_time(t);
                    const int64_t seconds = (int64_t{hms[0]} * 60 + hms[1]) * 60 + hms[2];
                    const sys_days first = std::chrono::year{year} /
                                           std::chrono::month{unsigned(month + 1)} /
                                           std::chrono::day{1};
                    // Counting from the first of the month lets a day past its end run on:
                    // February 31, 1999 is the 1st plus 30 days, March 3. Whole days held in the
                    // seconds are added in the same step.
                    const sys_days when = first + days{day - 1 + seconds / 86400};
                    const year_month_day ymd{when};
                    const int64_t rest = seconds % 86400;
                    ASSERT_EQ(jd, int32_t(when.time_since_epoch().count()) + 2440588)
                        << year << "-" << month + 1 << "-" << day;
                    ASSERT_EQ(t.year + 1900, int(ymd.year()));
                    ASSERT_EQ(t.month + 1, int(unsigned(ymd.month())));
                    ASSERT_EQ(t.day, int(unsigned(ymd.day())));
                    ASSERT_EQ(t.hour, rest / 3600);
                    ASSERT_EQ(t.minute, rest / 60 % 60);
                    ASSERT_EQ(t.second, rest % 60);
                    ASSERT_EQ(t.yearday, (when - sys_days{ymd.year() / January / 1}).count());
                    ASSERT_EQ(t.weekday, int(weekday{when}.c_encoding()));
                    ASSERT_EQ(t.daylight, 0);
                }
            }
        }
    }
}

// The count is zero at 1899-12-31 00:00:00. Noon on the day before would be -43200 but is expected
// to give 0, so the result does not go negative there.
TEST(Calendar, CalendarSecondsFrom1899) {
    EXPECT_EQ(gmt_to_calendar_seconds(tm_of(1899, 11, 30, 12, 0, 0)), 0);
    EXPECT_EQ(gmt_to_calendar_seconds(tm_of(1899, 11, 31, 0, 0, 1)), 1);
    EXPECT_EQ(gmt_to_calendar_seconds(tm_of(1970, 0, 1, 0, 0, 0)), kUnixEpochCalendarSeconds);
    // Past the unsigned 32-bit limit, 2036-02-06 06:28:16.
    EXPECT_EQ(gmt_to_calendar_seconds(tm_of(2036, 1, 6, 6, 28, 16)), int64_t{1} << 32);
    EXPECT_EQ(gmt_to_calendar_seconds(tm_of(2040, 0, 1, 0, 0, 0)) - kUnixEpochCalendarSeconds,
              2208988800);
}

// The seconds may be negative and then borrow days: -1 is 23:59:59 on the day before. Exactly
// -86400 must go back one day and not two, and -172801 goes back three, to December 29 at
// 23:59:59.
TEST(Calendar, DaySecondsBothWays) {
    BrokenDownTime t;
    int32_t jd0 = julian_day(2000, 0, 1);
    time_from_day_seconds(jd0, 3723, t);
    EXPECT_EQ(t.year, 100);
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 2);
    EXPECT_EQ(t.second, 3);
    time_from_day_seconds(jd0, -1, t);
    EXPECT_EQ(t.year, 99);
    EXPECT_EQ(t.month, 11);
    EXPECT_EQ(t.day, 31);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.yearday, 364);
    time_from_day_seconds(jd0, -86400, t);  // exactly one day back
    EXPECT_EQ(t.day, 31);
    EXPECT_EQ(t.hour, 0);
    time_from_day_seconds(jd0, -86401 - 86400, t);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
}

class ZoneTest : public ::testing::Test {
  protected:
    // The old value is copied into a string because setenv may invalidate the pointer from getenv.
    // had_ tells a variable that was unset from one that was empty, so TearDown can restore
    // either. The zone is loaded again after each change to TZ.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz) saved_ = tz, had_ = true;
        // The rules are written out in the value, so the results do not depend on the machine's
        // zone: eight hours behind GMT, with daylight time from the first Sunday of April to the
        // last Sunday of October.
        setenv("TZ", "PST8PDT,M4.1.0,M10.5.0", 1);
        load_time_zone();
    }
    void TearDown() override {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        load_time_zone();
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(ZoneTest, GmtToLocalUsesTheZoneRules) {
    BrokenDownTime gmt = tm_of(1994, 0, 17, 12, 30, 55);  // winter
    BrokenDownTime local;
    ASSERT_TRUE(gmt_to_local(&gmt, &local));
    EXPECT_EQ(local.hour, 4);
    EXPECT_EQ(local.minute, 30);
    EXPECT_EQ(local.daylight, 0);

    // The input is normalised in place: 03:00:60 becomes 03:01:00 in gmt itself. Daylight time is
    // seven hours behind, so the local time falls on June 30 at 20:01.
    gmt = tm_of(2040, 6, 1, 3, 0, 60);  // summer, past 2038, second 60 carried
    ASSERT_TRUE(gmt_to_local(&gmt, &local));
    EXPECT_EQ(gmt.minute, 1);
    EXPECT_EQ(gmt.second, 0);
    EXPECT_EQ(local.year, 140);
    EXPECT_EQ(local.month, 5);
    EXPECT_EQ(local.day, 30);
    EXPECT_EQ(local.hour, 20);
    EXPECT_EQ(local.daylight, 1);

    EXPECT_FALSE(gmt_to_local(nullptr, &local));
    EXPECT_FALSE(gmt_to_local(&gmt, nullptr));
}

}  // namespace
}  // namespace kestra
