#include "ui/clock.h"

namespace kestra {

// Placeholders until the clock lands.
void clock_start() {}
void clock_tick() {}
int clock_ms_to_next_tick() {
    return 1000;
}
void restart_blank_delay() {}
bool screen_blanked() {
    return false;
}

}  // namespace kestra
