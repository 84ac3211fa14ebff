// The main loop: the one loop of the running monitor, its key dispatch, and
// the settings that limit what the user may do from it.
#pragma once

#include <cstdint>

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

inline constexpr const char* kQuitQuestion = "\n Quit KESTRA and return to DOS (y/n)?";
inline constexpr const char* kQuitDisabled = "\n The Quit command is disabled.";
inline constexpr const char* kDeleteQuestion = "\n  Delete the selected quake from list (y/n)?";
// The exit status of a break (Ctrl-C, Ctrl-Break) or a device error.
inline constexpr int kBreakStatus = 3;

// Runs until the user confirms Quit.
void run_main_loop();
// One pass of the loop; false once Quit has been confirmed.
bool main_loop_pass();
// Whether the loop goes on (false after a confirmed Quit); tests set it.
bool main_loop_running();
void set_main_loop_running(bool on);
// How many passes found nothing to do and waited in the idle wait.
int64_t main_loop_idle_waits();

// The commands the keys (and the menus) run.
void dispatch_key(uint8_t key);
void dispatch_extended_key(uint8_t scan);
// Quit: asks (or says that Quit is disabled); a "y" ends the loop.
void quit_command();
// Del: asks whether to delete the selected quake.
void delete_selected_command();
// z / Alt+Z: zoom in or out on the selected quake (error signal when there
// is none or the map refuses); keys typed meanwhile are dropped.
void zoom_command(bool in);
// F: the map redrawn and the selected quake highlighted.
void refresh_command();

}  // namespace kestra
