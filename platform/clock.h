// The platform clock: calendar seconds, a monotonic millisecond clock,
// broken-down local and GMT time under the TZ rules, and strftime.
//
// Everything above the platform asks the clock through these functions, so a
// test can install a FakeClock and step time forward in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/floor_div.h"

namespace kestra {

// Broken-down time: nine signed 16-bit fields in the order the records keep
// them.  month is 0-11, year counts from 1900, weekday 0 = Sunday, yearday
// 0-365.
struct BrokenDownTime {
    int16_t second = 0;
    int16_t minute = 0;
    int16_t hour = 0;
    int16_t day = 0;
    int16_t month = 0;
    int16_t year = 0;
    int16_t weekday = 0;
    int16_t yearday = 0;
    int16_t daylight = 0;
};

// A source of time.  Calendar seconds count from 1970-01-01 00:00 GMT.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t calendar_seconds() = 0;
    virtual int64_t monotonic_ms() = 0;
};

// The system's clocks.
class SystemClock final : public Clock {
  public:
    int64_t calendar_seconds() override;
    int64_t monotonic_ms() override;
};

// A clock that only moves when a test moves it.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(int64_t calendar_seconds = 0, int64_t monotonic_ms = 0)
        : calendar_ms_(calendar_seconds * 1000), monotonic_ms_(monotonic_ms) {}
    int64_t calendar_seconds() override { return floor_div(calendar_ms_, 1000); }
    int64_t monotonic_ms() override { return monotonic_ms_; }
    void set_calendar_seconds(int64_t s) { calendar_ms_ = s * 1000; }
    // Moves both clocks forward together.
    void advance_ms(int64_t ms) {
        calendar_ms_ += ms;
        monotonic_ms_ += ms;
    }

  private:
    int64_t calendar_ms_;
    int64_t monotonic_ms_;
};

// The clock in use; the system clock unless a test installed another.
Clock& clock();
// Installs a clock (nullptr puts the system clock back).  Not owned.
void set_clock(Clock* c);

// Shorthands for the clock in use.
inline int64_t now_seconds() {
    return clock().calendar_seconds();
}
inline int64_t now_ms() {
    return clock().monotonic_ms();
}

// Reads the time-zone rules from TZ.  Called once at start-up; a test that
// changes TZ calls it again.
void load_time_zone();

// Broken-down time of calendar seconds; false when the platform cannot
// convert the value.
bool gmt_time(int64_t calendar_seconds, BrokenDownTime& out);
bool local_time(int64_t calendar_seconds, BrokenDownTime& out);

// Calendar seconds of a broken-down local time (daylight flag < 0: decide by
// the rules); false when it cannot be represented.
bool calendar_from_local(const BrokenDownTime& t, int64_t& out);

// The zone's standard (daylight = false) or daylight name, e.g. "PST"/"PDT".
std::string zone_name(bool daylight);

// strftime into out[room] (room includes the terminator).  "%z" in this
// system's formats stands for the zone name (C's "%Z").  Returns the length
// written, 0 when the result does not fit (out then holds an empty text).
size_t format_time(char* out, size_t room, const char* format, const BrokenDownTime& t);
std::string format_time(const char* format, const BrokenDownTime& t);

}  // namespace kestra
