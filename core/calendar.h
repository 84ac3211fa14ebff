// Calendar arithmetic: Julian day numbers on the Julian calendar up to
// 1582-10-04 and the Gregorian calendar from 1582-10-15 on.
//
// Dates are (year, month 0-11, day 1-31).  Years before 1 are negative and
// there is no year 0.  Seconds and day counts are 64-bit, so nothing here
// overflows in 2036 or 2038.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kestra {

struct CalendarDate {
    int32_t year = 0;
    int32_t month = 0;  // 0-11
    int32_t day = 0;    // 1-31
    bool operator==(const CalendarDate&) const = default;
};

// Julian day numbers of fixed dates.
constexpr int32_t kJulianDay1899_12_31 = 2415020;
constexpr int32_t kJulianDay1970_01_01 = 2440588;
constexpr int32_t kJulianDay1989_12_31 = 2447892;

// Calendar seconds (from 1899-12-31) of the platform's 1970-01-01 epoch.
constexpr int64_t kUnixEpochCalendarSeconds =
    int64_t{kJulianDay1970_01_01 - kJulianDay1899_12_31} * 86400;

// Julian day number; months outside 0-11 carry into the year first.
int32_t julian_day(int32_t year, int32_t month, int32_t day);
CalendarDate date_from_julian_day(int32_t jd);
bool is_leap_year(int32_t year);
// 0 = Sunday.
int32_t day_of_week(int32_t jd);
// Day number within the year, 1 January = 1.
int32_t day_of_year(int32_t year, int32_t month, int32_t day);
// Length in days of a calendar year (355 for 1582).
int32_t year_length(int32_t year);

// Carries seconds, minutes and hours into the date, sets the day of year and
// week and clears the daylight flag.  Returns the Julian day of the result.
int32_t normalise_time(BrokenDownTime& t);

// Seconds since 1899-12-31 00:00 GMT of a broken-down GMT time (not
// normalised); 0 for any earlier date.
int64_t gmt_to_calendar_seconds(const BrokenDownTime& t);

// Normalises *gmt in place and converts it to the local zone (TZ rules).
// False, leaving *local unchanged, when a pointer is missing or the
// platform's conversion fails.
bool gmt_to_local(BrokenDownTime* gmt, BrokenDownTime* local);

// The broken-down time `seconds` after 00:00 of Julian day jd0 (seconds may
// be negative).
void time_from_day_seconds(int32_t jd0, int64_t seconds, BrokenDownTime& out);

}  // namespace kestra
