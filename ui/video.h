// Video start-up: the graphics mode, the palette and the text helpers.
//
// start_video opens the screen in the chosen mode (or 640x480 with 16
// colours, mode 12h, when none was chosen) on the installed screen back-end,
// loads the palette and makes the graphics kit ready; restore_video closes
// it again.  The BIOS text helpers (bios_put_char, bios_put_cells, ...) live
// in the platform layer and are declared by platform/bios_text.h, included
// here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/bios_text.h"
#include "platform/screen.h"
#include "platform/surface.h"

namespace kestra {

class Kit;

struct VideoSettings {
    int16_t mode = 0;  // 0 = choose automatically
};

VideoSettings& video_settings();
// The modes the monitor can run in: 6, 0Eh-13h and 102h.
bool video_mode_supported(int mode);
// Stores the mode when it is supported (or 0); false otherwise.
bool set_video_mode(int mode);

// The screen palette: 16 entries of 6-bit levels.  0 is the background
// cyan, 3 is black.
const std::array<Rgb6, 16>& kestra_palette();
constexpr Rgb6 kBackgroundCyan{0, 42, 42};
constexpr Rgb6 kAlarmYellow{63, 63, 21};

// The back-end start_video opens the screen on (not owned).  Until one is
// installed, start_video opens an SDL window.
void set_video_backend(ScreenBackend* backend);
// The window title (the program's name), "KESTRA" by default.
void set_video_title(const std::string& title);

// The message printed when no screen can be opened, and the exit status.
inline constexpr const char* kVideoErrorMessage = "\nVideo error: incompatible video mode.\n";
inline constexpr int kVideoErrorStatus = 7;

// The start-up step: registers restore_text_screen as an exit step, opens
// the screen with open_video, and registers restore_video as an exit step.
// When no screen can be opened the program ends with kVideoErrorStatus,
// after kVideoErrorMessage on standard output and then `explain_failure`
// (when given), which can tell the user why and what to do instead.
void start_video(Kit& kit, void (*explain_failure)() = nullptr);
// Opens the screen: 0 on success (graphics active, palette loaded, the
// map's kit made ready on it); otherwise prints kVideoErrorMessage on standard output and
// returns kVideoErrorStatus.
int open_video(Kit& kit);
// Clears the screen, puts back the palette the mode had, and closes the
// screen (the window).  Does nothing when the screen is not open.
void restore_video();
// After restore_video at exit: a window leaves the user's terminal as it
// was, so there is no saved text screen to copy back; prints the
// exit-message list.
void restore_text_screen();
// True between a successful start_video and restore_video.
bool graphics_active();

}  // namespace kestra
