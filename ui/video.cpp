/*
 * Opens and closes the graphics screen and keeps what is needed to undo the opening. The setters
 * only fill g_video; open_video uses them to pick a mode and back-end, then loads the palette and
 * readies the kit. restore_video reverses this from the state open_video saved, and start_video
 * ties both to program exit.
 */
#include "ui/video.h"

#include <cstdio>
#include <memory>

#include "core/exit_steps.h"
#include "map/kit.h"
#include "map/map.h"
#include "platform/sdl_screen.h"
#include "platform/text.h"

namespace kestra {

namespace {

// Levels run from 0 to 63. Entries 0 and 14 repeat kBackgroundCyan and kAlarmYellow in the header,
// so a change to either must be made in both places.
constexpr std::array<Rgb6, 16> kPalette = {{{0, 42, 42},
                                            {0, 0, 21},
                                            {0, 42, 0},
                                            {0, 0, 0},
                                            {42, 0, 0},
                                            {42, 0, 42},
                                            {42, 21, 0},
                                            {42, 42, 42},
                                            {21, 21, 21},
                                            {21, 21, 63},
                                            {21, 63, 21},
                                            {21, 63, 63},
                                            {63, 21, 21},
                                            {63, 21, 63},
                                            {63, 63, 21},
                                            {63, 63, 63}}};

struct VideoState {
    VideoSettings settings;
    // Not owned, so the caller must keep it alive while the screen is open. When null, own_window
    // is used, which is owned here.
    ScreenBackend* backend = nullptr;
    std::unique_ptr<ScreenBackend> own_window;
    std::string title = "KESTRA";
    bool active = false;
    std::array<Rgb6, 16> previous{};
    // Borrowed from open_video's caller; it must outlive the open screen, as restore_video calls
    // it.
    Kit* kit = nullptr;  // the map's kit, made ready on the open screen
};

VideoState g_video;

}  // namespace

VideoSettings& video_settings() {
    // The reference is writable, so a mode can be set without set_video_mode's check; open_video
    // therefore checks again.
    return g_video.settings;
}

bool video_mode_supported(int mode) {
    return find_video_mode(mode) != nullptr;  // the screen's own table of modes
}

bool set_video_mode(int mode) {
    // 0 is no entry of the mode table but means automatic choice, so it skips the lookup. A
    // refused mode leaves the old setting in place.
    if (mode != 0 && !video_mode_supported(mode)) return false;
    g_video.settings.mode = static_cast<int16_t>(mode);
    return true;
}

const std::array<Rgb6, 16>& kestra_palette() {
    return kPalette;
}

void set_video_backend(ScreenBackend* backend) {
    g_video.backend = backend;
}
void set_video_title(const std::string& title) {
    g_video.title = title;
}

int open_video(Kit& kit) {
    const int mode = g_video.settings.mode != 0 ? g_video.settings.mode : 0x12;
    ScreenBackend* backend = g_video.backend;
    if (!backend) {
        // The window object is made once and kept after restore_video, so a later opening uses it
        // again.
        if (!g_video.own_window) g_video.own_window = make_sdl_screen();
        backend = g_video.own_window.get();
    }
    if (!video_mode_supported(mode) || !open_screen(mode, backend, g_video.title)) {
        std::fputs(kVideoErrorMessage, stdout);
        std::fflush(stdout);
        return kVideoErrorStatus;
    }
    g_video.active = true;
    screen_painter().clear_screen();
    g_video.kit = &kit;
    kit.forget_screen();
    kit.kit_ready();
    for (int i = 0; i < 16; ++i) {
        // The mode's own colour must be read before it is overwritten, or restore_video would have
        // nothing to put back.
        g_video.previous[static_cast<size_t>(i)] = screen_palette(i);
        set_palette_entry(screen_surface(), i, kPalette[static_cast<size_t>(i)]);
    }
    screen_present(true);
    return 0;
}

void start_video(Kit& kit, void (*explain_failure)()) {
    // Registered before the opening is tried, so the step is in place even when that fails;
    // restore_video is registered only once there is a screen to close.
    register_exit_step("restore_text_screen", restore_text_screen);
    if (open_video(kit) != 0) {
        if (explain_failure) explain_failure();
        exit_program(kVideoErrorStatus);
    }
    register_exit_step("restore_video", restore_video);
}

void restore_text_screen() {
    print_exit_messages();
}

void restore_video() {
    // Makes a second call do nothing, for instance when the screen was closed before the exit step
    // runs.
    if (!g_video.active) return;
    screen_painter().clear_screen();
    // The palette and the kit's fonts are dealt with while the screen is still open; close_screen
    // has to come last.
    for (int i = 0; i < 16; ++i)
        set_palette_entry(screen_surface(), i, g_video.previous[static_cast<size_t>(i)]);
    if (g_video.kit) {
        g_video.kit->free_map_fonts();
        g_video.kit->forget_screen();
        g_video.kit = nullptr;
    }
    close_screen();
    g_video.active = false;
}

// Follows the flag that open_video sets, so it is also true after a direct call of open_video.
bool graphics_active() {
    return g_video.active;
}

}  // namespace kestra
