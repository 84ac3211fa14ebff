// The clock on the status line, the daily and monthly checks, and the
// screen blanker's deadline.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

struct Monitor;

struct ClockState {
    int64_t last_second = 0;      // the last second the clock was drawn for
    int16_t stored_weekday = -1;  // -1: not known yet (taken at the first tick)
    // When the next second may begin, by the millisecond clock: the next
    // second starts 1000 ms after the last pass that still saw the old one.
    int64_t last_same_ms = 0;
    bool same_seen = false;
    int64_t next_tick_ms = 0;
};
// Start-up: today's day of the week, the data-file size check with the
// current month, and the first blank deadline.
void clock_start(Monitor& m);
// Called on every pass of the main loop and of the modal loops; does its
// work at most once per second of the clock.
void clock_tick(Monitor& m);
// Milliseconds until the next clock second (what an idle loop may sleep).
int clock_ms_to_next_tick(Monitor& m);
// Blank deadline = now + blank delay, or never when the delay is 0.
void restart_blank_delay(Monitor& m);
bool screen_blanked(const Monitor& m);

// The clock's text for calendar second t: "%I:%M:%S %p %z" of local time
// with a leading zero blanked, or "%H:%M:%S GMT".
std::string clock_text(int64_t t, bool local);
// When the day of the week changed: expires old quakes, stores the new day,
// runs the monthly archive check and returns true.
bool daily_check(Monitor& m);

}  // namespace kestra
