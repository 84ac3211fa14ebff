// The clock on the status line, the daily and monthly checks, and the
// screen blanker's deadline.
#pragma once

namespace kestra {

// Start-up: today's day of the week, the data-file size check with the
// current month, and the first blank deadline.
void clock_start();
// Called on every pass of the main loop and of the modal loops; does its
// work at most once per second of the clock.
void clock_tick();
// Milliseconds until the next clock second (what an idle loop may sleep).
int clock_ms_to_next_tick();
void restart_blank_delay();
bool screen_blanked();

}  // namespace kestra
