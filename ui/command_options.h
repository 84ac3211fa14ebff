// Applies the command-line options whose settings live above the core
// (pager link, framing, decoders, pager status, map, screen) through their
// owners' setters.
#pragma once

#include "core/command_line.h"

namespace kestra {

// The hook's apply function: false when the owner refused the value.
bool apply_command_option(const CommandLineOption& option);
// Registers it with the command line.
void register_command_options();

}  // namespace kestra
