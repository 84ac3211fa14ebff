// The user's kept settings in the running monitor (the file itself:
// ui/settings_file.h).  They are read at start-up after KESTRA.INI, so that
// they win over it, and leave alone each setting the command line gave, so
// that the command line still wins; they are saved whenever the options
// dialog's values or a View toggle are applied, and when the window goes in
// or out of full screen.  Every value goes through its setting's setter.
#pragma once

#include <iosfwd>
#include <string>

#include "ui/settings_file.h"

namespace kestra {

struct Monitor;

struct KeptSettings {
    std::string path;          // the file; empty: no home folder, nothing is kept
    bool full_screen = false;  // as last read or saved
    std::string last_failure;  // a failure to save is told once
};

// The start-up step (after the configuration file, before the list is
// loaded): reads the file and applies what it gives, except the settings
// that the command line (`argc`, `argv`) set.  A file that cannot be read
// or is damaged is named on `errors` and nothing of it is used; refused
// [alarm] lines are warned of on `screen`, as KESTRA.INI's are.
void apply_kept_settings(Monitor& m, int argc, const char* const* argv, std::ostream& screen,
                         std::ostream& errors);
// Once the screen is open: the window in full screen when it was kept so.
void apply_kept_window(Monitor& m);

// The monitor's settings as the file keeps them.
UserSettings current_user_settings(const Monitor& m);
// Writes them into the file; a failure is told in a message box (the same
// failure once a run).
void save_kept_settings(Monitor& m);
// Saves when the window went in or out of full screen since the last look
// (the main loop looks each pass).
void keep_full_screen(Monitor& m);

}  // namespace kestra
