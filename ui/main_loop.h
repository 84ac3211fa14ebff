// The main loop: the settings that limit what the user may do from it.
#pragma once

namespace kestra {

struct MainLoopSettings {
    bool edit_allowed = true;  // /NOE switches it off
    bool quit_allowed = true;  // /NOQ switches it off
};

MainLoopSettings& main_loop_settings();
void reset_main_loop_settings();

void set_edit_allowed(bool on);
bool edit_allowed();
void set_quit_allowed(bool on);
bool quit_allowed();

}  // namespace kestra
