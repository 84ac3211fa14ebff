// Applies the command-line options whose settings live above the core
// (pager link, framing, decoders, pager status, map, screen) through their
// owners' setters.
#pragma once

#include "core/command_line.h"

namespace kestra {

struct Monitor;

// One option of a higher layer into the monitor: false when the owner
// refused the value.
bool apply_command_option(Monitor& m, const CommandLineOption& option);
// The whole command line into the monitor (apply_command_line and
// parse_command_line of core/command_line.h with every target).
CommandLineOutcome apply_monitor_command_line(Monitor& m, int argc, const char* const* argv);
void parse_monitor_command_line(Monitor& m, int argc, const char* const* argv);

}  // namespace kestra
