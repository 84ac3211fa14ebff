/*
 * Gives the program its time through a replaceable clock and converts calendar seconds to
 * broken-down times, back again, and to text. The conversions take their time as an argument and
 * do not consult the current clock. Local times and zone names depend on the process's time zone,
 * which load_time_zone sets up from the environment. Conversions that can fail return false and
 * leave the caller's result untouched.
 */
#include "platform/clock.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <limits>
#include <string>

namespace kestra {

namespace {

// One per process: the time every part of the program reads (a test puts a
// fake clock in its place).
struct ProcessClock {
    SystemClock system;
    // Points into this same object, so a copied ProcessClock would still refer to the original's
    // system clock.
    Clock* current = &system;
};
ProcessClock g_clock;

// Fields are copied without any offset, so the record counts as std::tm does: months from 0, years
// from 1900.
std::tm to_tm(const BrokenDownTime& t) {
    std::tm tm{};
    tm.tm_sec = t.second;
    tm.tm_min = t.minute;
    tm.tm_hour = t.hour;
    tm.tm_mday = t.day;
    tm.tm_mon = t.month;
    tm.tm_year = t.year;
    tm.tm_wday = t.weekday;
    tm.tm_yday = t.yearday;
    tm.tm_isdst = t.daylight;
    return tm;
}

// False when a field does not fit the 16-bit record.
bool from_tm(const std::tm& tm, BrokenDownTime& out) {
    // Only the year can outgrow 16 bits; the other fields are small by nature. The check comes
    // before the first assignment, so a refusal leaves out unchanged.
    if (tm.tm_year < INT16_MIN || tm.tm_year > INT16_MAX) return false;
    out.second = static_cast<int16_t>(tm.tm_sec);
    out.minute = static_cast<int16_t>(tm.tm_min);
    out.hour = static_cast<int16_t>(tm.tm_hour);
    out.day = static_cast<int16_t>(tm.tm_mday);
    out.month = static_cast<int16_t>(tm.tm_mon);
    out.year = static_cast<int16_t>(tm.tm_year);
    out.weekday = static_cast<int16_t>(tm.tm_wday);
    out.yearday = static_cast<int16_t>(tm.tm_yday);
    // A negative tm_isdst means "not known" and is stored as 0, standard time.
    out.daylight = static_cast<int16_t>(tm.tm_isdst > 0 ? 1 : 0);
    return true;
}

// time_t may be narrower than 64 bits, where the callers' cast would silently change the value.
bool fits_time_t(int64_t s) {
    return s >= static_cast<int64_t>(std::numeric_limits<time_t>::min()) &&
           s <= static_cast<int64_t>(std::numeric_limits<time_t>::max());
}

}  // namespace

// Seconds since 1970 in UTC. This clock can jump when the system time is set, so intervals belong
// to monotonic_ms.
int64_t SystemClock::calendar_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Counts from an arbitrary start and never runs backwards; only differences between two readings
// mean anything.
int64_t SystemClock::monotonic_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Clock& clock() {
    return *g_clock.current;
}

// Null brings the system clock back. The pointer is only borrowed, so a clock set here must live
// until it is replaced.
void set_clock(Clock* c) {
    g_clock.current = c ? c : &g_clock.system;
}

// Also fills tzname, which zone_name reads; localtime_r is not bound to do that by itself.
void load_time_zone() {
    tzset();
}

bool gmt_time(int64_t calendar_seconds, BrokenDownTime& out) {
    if (!fits_time_t(calendar_seconds)) return false;
    time_t t = static_cast<time_t>(calendar_seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return false;
    return from_tm(tm, out);
}

bool local_time(int64_t calendar_seconds, BrokenDownTime& out) {
    if (!fits_time_t(calendar_seconds)) return false;
    time_t t = static_cast<time_t>(calendar_seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return false;
    return from_tm(tm, out);
}

// mktime normalises fields out of range, so 32 January is read as 1 February. It works on a copy,
// and t keeps its fields. A negative daylight flag leaves it to mktime whether daylight time
// applies.
bool calendar_from_local(const BrokenDownTime& t, int64_t& out) {
    std::tm tm = to_tm(t);
    tm.tm_isdst = t.daylight;
    errno = 0;
    time_t r = mktime(&tm);
    // -1 is also the valid time one second before 1970, so only errno, cleared beforehand, tells a
    // failure from it.
    if (r == static_cast<time_t>(-1) && errno != 0) return false;
    out = static_cast<int64_t>(r);
    return true;
}

std::string zone_name(bool daylight) {
    const char* n = tzname[daylight ? 1 : 0];
    return n ? std::string(n) : std::string();
}

size_t format_time(char* out, size_t room, const char* format, const BrokenDownTime& t) {
    if (!out || room == 0) return 0;
    out[0] = '\0';
    if (!format) return 0;
    // "%z" is the zone name here; hand it to strftime as a literal so that
    // the name of the time's own daylight flag is used.
    std::string fmt;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 'z') {
            for (char c : zone_name(t.daylight > 0)) {
                fmt += c;
                // A percent sign in the zone name is doubled, or strftime would take it for a
                // conversion.
                if (c == '%') fmt += '%';
            }
            ++p;
        } else if (p[0] == '%' && p[1] != '\0') {
            // Pairs are copied whole, so in "%%z" the second percent sign is not mistaken for the
            // start of "%z".
            fmt += p[0];
            fmt += p[1];
            ++p;
        } else {
            fmt += *p;
        }
    }
    std::tm tm = to_tm(t);
    // The format is the user's (configuration and options), so it cannot
    // be a literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    size_t n = std::strftime(out, room, fmt.c_str(), &tm);
#pragma GCC diagnostic pop
    // On 0 strftime leaves the buffer's contents unspecified, so the terminator is put back. 0
    // means either too little room or an empty result.
    if (n == 0) out[0] = '\0';
    return n;
}

std::string format_time(const char* format, const BrokenDownTime& t) {
    // A result longer than 255 characters does not fit and comes back as an empty string, not a
    // shortened one.
    char buf[256];
    size_t n = format_time(buf, sizeof buf, format, t);
    return std::string(buf, n);
}

}  // namespace kestra
