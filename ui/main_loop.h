// The main loop: the one loop of the running monitor, its key dispatch, and
// the settings that limit what the user may do from it.
#pragma once

#include <cstdint>

namespace kestra {

struct Monitor;

struct MainLoopSettings {
    bool edit_allowed = true;  // /NOE switches it off
    bool quit_allowed = true;  // /NOQ switches it off
};

// Whether the loop goes on, and how many passes found nothing to do; the
// note row's word of where the last screenshot went, and until when.
struct MainLoopState {
    bool running = true;
    int64_t idle_waits = 0;
    bool screenshot_told = false;
    int64_t screenshot_told_until_ms = 0;
};

// How long the note row tells where a screenshot went (a key or a click
// ends it sooner).
inline constexpr int64_t kScreenshotNoticeMs = 5000;

void set_edit_allowed(Monitor& m, bool on);
bool edit_allowed(const Monitor& m);
void set_quit_allowed(Monitor& m, bool on);
bool quit_allowed(const Monitor& m);

inline constexpr const char* kQuitQuestion = "\n Quit KESTRA and return to DOS (y/n)?";
inline constexpr const char* kQuitDisabled = "\n The Quit command is disabled.";
inline constexpr const char* kDeleteQuestion = "\n  Delete the selected quake from list (y/n)?";
// The exit status of a break (Ctrl-C, Ctrl-Break) or a device error.
inline constexpr int kBreakStatus = 3;

// Runs until the user confirms Quit.
void run_main_loop(Monitor& m);
// One pass of the loop; false once Quit has been confirmed.
bool main_loop_pass(Monitor& m);
// Whether the loop goes on (false after a confirmed Quit); tests set it.
bool main_loop_running(const Monitor& m);
void set_main_loop_running(Monitor& m, bool on);
// How many passes found nothing to do and waited in the idle wait.
int64_t main_loop_idle_waits(const Monitor& m);

// The commands the keys (and the menus) run.
void dispatch_key(Monitor& m, uint8_t key);
void dispatch_extended_key(Monitor& m, uint8_t scan);
// Quit: asks (or says that Quit is disabled); a "y" ends the loop.
void quit_command(Monitor& m);
// Del: asks whether to delete the selected quake.
void delete_selected_command(Monitor& m);
// z / Alt+Z: zoom in or out on the selected quake (error signal when there
// is none or the map refuses); keys typed meanwhile are dropped.
void zoom_command(Monitor& m, bool in);
// F: the map redrawn and the selected quake highlighted.
void refresh_command(Monitor& m);

}  // namespace kestra
