// The monitor on a desktop: the window or, with KESTRA_HEADLESS=FILE, the
// headless screen fed by a key script; and KESTRA_CLOCK=YYYY-MM-DDTHH:MM:SSZ,
// which starts the program's clock at that instant (GMT) and lets it run on
// at real speed, or KESTRA_CLOCK_SPEED times as fast (tests of what takes
// hours, such as the silence warning).
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

class Kit;

// Reads the variables; a script that cannot be read or does not parse, a
// time that does not parse, or a speed that is not 1 to 100000 (or without
// KESTRA_CLOCK), prints a message on standard error and ends the program
// with status 2.
void read_desktop_environment();

// Parses "YYYY-MM-DDTHH:MM:SSZ" into calendar seconds (GMT); false when the
// text is not exactly such a time or names no real date.
bool parse_clock_start(const std::string& text, int64_t& seconds);

// The video start-up on the desktop: the window (with its sound) or the
// headless screen; when no window can be opened, the video error, a line on
// standard error that names the cause and points to KESTRA_HEADLESS, and
// status 7.
void start_desktop_video(Kit& kit);

// The line printed on standard error when no window could be opened.
std::string no_display_hint();

}  // namespace kestra
