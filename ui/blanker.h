// The screen blanker: after a while without keys or pager messages it
// blacks out the screen and shows a wandering "Press any key to" /
// "restore KESTRA" over a field of random dots, until a key, a click or a
// pager message.
#pragma once

#include <cstdint>
#include <limits>

namespace kestra {

struct Monitor;

struct BlankerSettings {
    uint16_t delay_seconds = 600;  // 0 = never blank
};

// Delay = minutes x 60 seconds, accepted for 0 ... 1080 minutes; any other
// value is ignored (false).
bool set_blank_delay_minutes(Monitor& m, int64_t minutes);
uint16_t blank_delay(const Monitor& m);

constexpr int64_t kNeverBlank = std::numeric_limits<int64_t>::max();

struct BlankerState {
    // Calendar seconds after which the screen blanks; while blanked, the
    // time of the next move of the text.
    int64_t deadline = kNeverBlank;
    // Marked blanked: pending (a message box was open at the deadline) until
    // the blanker runs; `running` while it does.
    bool blanked = false;
    bool running = false;
    // The text now shown: colour 0 = none.
    int message_colour = 0;
    int message_row = 0, message_column = 0;  // 0-based cells
    // Milliseconds between two animation steps (the loop sleeps between).
    int step_ms = 20;
};
// The clock's once-a-second check with calendar second t: past the
// deadline the screen is marked blanked, and unless a message box is open
// (which then closes, the blanker starting a second later) the blanker runs
// until a key, a click or a pager message, and the screen is redrawn.
void blanker_check(Monitor& m, int64_t t);
// One step of the animation: the text moves when its time has come, N
// random dots are blacked out and one is lit.
void blanker_animation_step(Monitor& m);
// Dots blacked out per step on a screen of width x height pixels.
int blanker_dot_count(int width, int height);

// The state of the shuffle generator below.
struct RandomState {
    uint32_t seed = 1;  // the run-time generator's state
    uint16_t table[23] = {};
    int last = 0;
    bool first_use = true;
};

// A shuffle generator over the run-time library's 15-bit generator: an
// integer from 0 to n inclusive.  A negative n seeds it with n (as a 16-bit
// number) and draws from 0 to -n.
int random_upto(RandomState& random, int n);
// The run-time library's generator itself (values 0 ... 32767).
void runtime_srand(RandomState& random, uint32_t seed);
int runtime_rand(RandomState& random);

}  // namespace kestra
