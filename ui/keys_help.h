// Help, Keys (and F1 outside the options dialog): a message box that lists
// every key and mouse action of the monitor.
#pragma once

namespace kestra {

struct Monitor;

// The box's text, line by line.
extern const char* const kKeysHelpText;
inline constexpr int kKeysHelpRows = 22;
inline constexpr int kKeysHelpColumns = 74;
inline constexpr int kKeysHelpTimeoutSeconds = 256;

// Shows the box until a key, a click, its time-out or a pager character.
void show_keys_help(Monitor& m);

}  // namespace kestra
