// The monitor's entry: the start-up steps in their fixed order.
#pragma once

namespace kestra {

// Runs the start-up steps and then the monitor; never returns (ends with
// exit status 0, or earlier with an error status).
[[noreturn]] void start_monitor(int argc, char** argv);

}  // namespace kestra
