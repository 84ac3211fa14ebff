#include "core/calendar.h"

#include <climits>

#include "platform/floor_div.h"

namespace kestra {

namespace {

constexpr int32_t kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int32_t kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The year before and after, skipping the year 0 that does not exist.
int32_t previous_year(int32_t y) {
    return y == 1 ? -1 : y - 1;
}
int32_t next_year(int32_t y) {
    return y == -1 ? 1 : y + 1;
}

int16_t narrow(int64_t v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

void set_date(BrokenDownTime& t, int32_t jd, int64_t day_seconds) {
    CalendarDate d = date_from_julian_day(jd);
    t.year = narrow(int64_t{d.year} - 1900);
    t.month = static_cast<int16_t>(d.month);
    t.day = static_cast<int16_t>(d.day);
    t.hour = static_cast<int16_t>(day_seconds / 3600);
    t.minute = static_cast<int16_t>(day_seconds / 60 % 60);
    t.second = static_cast<int16_t>(day_seconds % 60);
    t.yearday = static_cast<int16_t>(day_of_year(d.year, d.month, d.day) - 1);
    t.weekday = static_cast<int16_t>(day_of_week(jd));
    t.daylight = 0;
}

}  // namespace

bool is_leap_year(int32_t year) {
    if (year % 4 != 0) return false;
    if (year % 100 != 0 || year < 1700) return true;
    return year % 400 == 0 && year % 4000 != 0;
}

int32_t day_of_year(int32_t year, int32_t month, int32_t day) {
    int64_t n = 0;
    while (month < 0) {
        month += 12;
        year = previous_year(year);
        n -= year_length(year);
    }
    while (month > 11) {
        n += year_length(year);
        month -= 12;
        year = next_year(year);
    }
    if (year == 1582 && (month > 9 || (month == 9 && day > 4))) day -= 10;
    n += int64_t{day} + kMonthStart[month];
    if (month > 1 && is_leap_year(year)) ++n;
    return static_cast<int32_t>(n);
}

int32_t julian_day(int32_t year, int32_t month, int32_t day) {
    while (month < 0) {
        month += 12;
        year = previous_year(year);
    }
    while (month > 11) {
        month -= 12;
        year = next_year(year);
    }
    int64_t e = int64_t{year} + 4713;
    int64_t n = 365 * e + floor_div(e + 2, 4);
    if (year >= 1) {
        n -= 366;
        if (year > 1582) {
            n -= 10;
            if (year > 1700) {
                int64_t c = (int64_t{year} - 1601) / 100;
                n -= c - c / 4;
            }
        }
    }
    return static_cast<int32_t>(n + day_of_year(year, month, day));
}

int32_t year_length(int32_t year) {
    if (year == 1582) return 355;
    return is_leap_year(year) ? 366 : 365;
}

int32_t day_of_week(int32_t jd) {
    int64_t r = (int64_t{jd} + 1) % 7;
    return static_cast<int32_t>(r < 0 ? r + 7 : r);
}

CalendarDate date_from_julian_day(int32_t jd) {
    int64_t estimate = 1900 + (int64_t{jd} - kJulianDay1899_12_31) * 100 / 36525;
    if (estimate <= 0) --estimate;
    int32_t year = static_cast<int32_t>(estimate);
    int64_t d = int64_t{jd} - julian_day(year, 0, 0);
    while (d < 1) {
        year = previous_year(year);
        d += year_length(year);
    }
    while (d > year_length(year)) {
        d -= year_length(year);
        year = next_year(year);
    }
    for (int32_t m = 11; m > 0; --m) {
        int32_t first = julian_day(year, m, 1);
        if (jd >= first) {
            int32_t day = jd - first + 1;
            if (year == 1582 && m == 9 && day > 4) day += 10;
            return {year, m, day};
        }
    }
    return {year, 0, jd - julian_day(year, 0, 1) + 1};
}

int32_t normalise_time(BrokenDownTime& t) {
    int64_t total = (int64_t{t.hour} * 60 + t.minute) * 60 + t.second;
    // A valid Gregorian date with a time inside its day (the common case)
    // keeps its date: only the derived fields are set, without searching
    // for the date of the day number.
    const int32_t year = int32_t{t.year} + 1900;
    if (total >= 0 && total < 86400 && year > 1700 && t.month >= 0 && t.month <= 11 && t.day >= 1 &&
        t.day <= kMonthLength[t.month] + (t.month == 1 && is_leap_year(year))) {
        const int32_t jd = julian_day(year, t.month, t.day);
        t.hour = static_cast<int16_t>(total / 3600);
        t.minute = static_cast<int16_t>(total / 60 % 60);
        t.second = static_cast<int16_t>(total % 60);
        t.yearday = static_cast<int16_t>(day_of_year(year, t.month, t.day) - 1);
        t.weekday = static_cast<int16_t>(day_of_week(jd));
        t.daylight = 0;
        return jd;
    }
    int64_t days = floor_div(total, 86400);
    int64_t rest = total - days * 86400;
    int32_t jd = static_cast<int32_t>(julian_day(int32_t{t.year} + 1900, t.month, t.day) + days);
    set_date(t, jd, rest);
    return jd;
}

int64_t gmt_to_calendar_seconds(const BrokenDownTime& t) {
    int64_t d = int64_t{julian_day(int32_t{t.year} + 1900, t.month, t.day)} - kJulianDay1899_12_31;
    if (d < 0) return 0;
    return ((d * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
}

bool gmt_to_local(BrokenDownTime* gmt, BrokenDownTime* local) {
    if (!gmt || !local) return false;
    normalise_time(*gmt);
    int64_t seconds = gmt_to_calendar_seconds(*gmt);
    BrokenDownTime out;
    if (!local_time(seconds - kUnixEpochCalendarSeconds, out)) return false;
    *local = out;
    return true;
}

void time_from_day_seconds(int32_t jd0, int64_t seconds, BrokenDownTime& out) {
    int64_t days = floor_div(seconds, 86400);
    int64_t rest = seconds - days * 86400;
    set_date(out, static_cast<int32_t>(jd0 + days), rest);
}

}  // namespace kestra
