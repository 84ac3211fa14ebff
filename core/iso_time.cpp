/*
 * Reads an ISO 8601 text by fixed positions: the date in characters 0 to 9, the time up to 18,
 * then an optional fraction and zone. The form passed in decides which variants are accepted, and
 * characters left over make the text fail. Ranges are checked after the reading, and the day by a
 * round trip through the calendar.
 */
#include "core/iso_time.h"

#include "core/calendar.h"

namespace kestra {

namespace {

// `n` digits from `at`.
bool digits(std::string_view s, size_t at, size_t n, int64_t& v) {
    // Checks the length itself, so callers may ask beyond the end of the text. Signs and blanks
    // fail, so a value read is never negative.
    if (at + n > s.size()) return false;
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

bool is(char c, char upper, bool lower_case) {
    return c == upper || (lower_case && c == upper - 'A' + 'a');
}

// The zone after the time from `at`: its offset in seconds east of GMT.
bool read_zone(std::string_view s, size_t at, const IsoTimeForm& form, int64_t& offset) {
    using Zone = IsoTimeForm::Zone;
    offset = 0;
    if (at == s.size()) return form.zone != Zone::kZ;
    if (form.zone == Zone::kNone) return false;
    if (is(s[at], 'Z', form.lower_case)) return at + 1 == s.size();
    if (form.zone != Zone::kZOrOffset || (s[at] != '+' && s[at] != '-') || at + 6 != s.size() ||
        s[at + 3] != ':')
        return false;
    int64_t h = 0, m = 0;
    if (!digits(s, at + 1, 2, h) || !digits(s, at + 4, 2, m) || h > 23 || m > 59) return false;
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
    offset = (h * 3600 + m * 60) * (s[at] == '-' ? -1 : 1);
    return true;
}

}  // namespace

std::optional<int64_t> read_iso_time_ms(std::string_view s, const IsoTimeForm& form) {
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, month) ||
        s[7] != '-' || !digits(s, 8, 2, day))
        return std::nullopt;
    size_t at = 10;
    int64_t ms = 0, offset = 0;
    // With 11 characters only a Z can follow the date, since an offset needs six; hour, minute and
    // second then stay 0.
    const bool date_only =
        form.date_alone && (s.size() == 10 || (s.size() == 11 && read_zone(s, 10, form, offset)));
    if (!date_only) {
        if (s.size() < 19 ||
            !(is(s[10], 'T', form.lower_case) || (form.blank_for_t && s[10] == ' ')) ||
            !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
            !digits(s, 17, 2, second))
            return std::nullopt;
        at = 19;
        if (form.fraction && at < s.size() && s[at] == '.') {
            const size_t first = ++at;
            // The scale runs 100, 10, 1, 0, so digits past the third are accepted but add nothing:
            // ".1234" gives 123 ms.
            for (int64_t scale = 100; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at) {
                ms += (s[at] - '0') * scale;
                scale /= 10;
            }
            if (at == first) return std::nullopt;
        }
        if (!read_zone(s, at, form, offset)) return std::nullopt;
    }
    if (year < form.earliest_year || month < 1 || month > 12 || day < 1 || hour > 23 ||
        minute > 59 || second > form.latest_second)
        return std::nullopt;
    const int32_t jd = julian_day(static_cast<int32_t>(year), static_cast<int32_t>(month - 1),
                                  static_cast<int32_t>(day));
    // The day must exist: 2023-02-30 is refused, not moved to March.
    const CalendarDate back = date_from_julian_day(jd);
    if (back.year != year || back.month != month - 1 || back.day != day) return std::nullopt;
    // Taking the offset off gives GMT: 10:00+02:00 becomes 08:00. A second of 60 lands on the
    // start of the next minute.
    const int64_t seconds =
        (int64_t{jd} - kJulianDay1970_01_01) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return seconds * 1000 + ms;
}

}  // namespace kestra
