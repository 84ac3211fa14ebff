#include "platform/screen.h"

#include "platform/private/screen_text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/bios_text.h"
#include "platform/clock.h"
#include "platform/floor_div.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/png.h"
#include "platform/text.h"
#include "platform/user_dirs.h"

namespace kestra {

namespace {

constexpr VideoModeInfo kModes[] = {
    {0x06, 640, 200, 2}, {0x0E, 640, 200, 16}, {0x0F, 640, 350, 2},   {0x10, 640, 350, 16},
    {0x11, 640, 480, 2}, {0x12, 640, 480, 16}, {0x13, 320, 200, 256}, {0x102, 800, 600, 16},
};

// Frames are presented at most this often unless forced.
constexpr int64_t kPresentIntervalMs = 10;

struct ScreenState {
    bool open = false;
    int mode = 0;
    Surface surface;
    Painter painter{surface};  // one painter for the screen's life, reset on each open
    TextMetrics metrics;
    ScreenBackend* backend = nullptr;
    uint64_t presented_generation = ~uint64_t{0};
    int64_t last_present_ms = 0;
    std::optional<std::string> screenshot_folder;  // unset: the pictures folder
    int screenshot_number = 0;
    std::optional<ScreenshotNotice> notice;
    ScreenTextState text;
};

ScreenState& state() {
    static ScreenState s;
    return s;
}

}  // namespace

ScreenTextState& screen_text_state() {
    return state().text;
}

namespace {

// Used when nothing is open, so callers never touch a null painter.
Surface& empty_surface() {
    static Surface s;
    return s;
}

}  // namespace

const VideoModeInfo* find_video_mode(int mode) {
    for (const VideoModeInfo& m : kModes)
        if (m.mode == mode) return &m;
    return nullptr;
}

TextMetrics metrics_for(int width, int height) {
    TextMetrics m;
    m.width = width;
    m.height = height;
    m.columns = width / 8;
    m.rows = height >= 400 ? height / 16 : 25;
    if (m.columns < 1) m.columns = 1;
    if (m.rows < 1) m.rows = 1;
    m.cell_width = width / m.columns;
    m.cell_height = height / m.rows;
    return m;
}

PictureRect fit_picture(int area_width, int area_height, int picture_width, int picture_height) {
    PictureRect r;
    if (area_width <= 0 || area_height <= 0 || picture_width <= 0 || picture_height <= 0) return r;
    const int whole = std::min(area_width / picture_width, area_height / picture_height);
    if (whole >= 1) {
        r.width = picture_width * whole;
        r.height = picture_height * whole;
    } else if (int64_t{area_width} * picture_height <= int64_t{area_height} * picture_width) {
        r.width = area_width;  // the width limits the shrunk picture
        r.height = static_cast<int>(int64_t{picture_height} * area_width / picture_width);
    } else {
        r.height = area_height;
        r.width = static_cast<int>(int64_t{picture_width} * area_height / picture_height);
    }
    r.x = (area_width - r.width) / 2;
    r.y = (area_height - r.height) / 2;
    return r;
}

Point area_to_picture(const PictureRect& placed, int picture_width, int picture_height, Point p) {
    if (placed.width <= 0 || placed.height <= 0) return p;
    // Rounded down, also left of and above the picture, so that a point on
    // a bar never maps onto its edge pixel.
    auto scale = [](int64_t offset, int64_t picture, int64_t shown) {
        const int64_t n = offset * picture;
        return static_cast<int>(floor_div(n, shown));
    };
    return {scale(p.x - placed.x, picture_width, placed.width),
            scale(p.y - placed.y, picture_height, placed.height)};
}

bool open_screen(int mode, ScreenBackend* backend, const std::string& title) {
    close_screen();
    const VideoModeInfo* info = find_video_mode(mode);
    if (!info) return false;
    ScreenState& s = state();
    init_surface(s.surface, info->width, info->height, info->colours);
    if (backend && !backend->open(s.surface, title)) return false;
    s.backend = backend;
    s.mode = mode;
    s.metrics = metrics_for(info->width, info->height);
    s.painter.reset();
    s.presented_generation = ~uint64_t{0};
    s.last_present_ms = 0;
    s.open = true;
    // A new screen starts with the whole screen as its text window and the
    // cursor at its corner.
    s.text = ScreenTextState{};
    reset_text_window();
    screen_present(true);
    return true;
}

void close_screen() {
    ScreenState& s = state();
    if (s.backend) s.backend->close();
    s.backend = nullptr;
    s.open = false;
    s.mode = 0;
    s.metrics = TextMetrics{};
    init_surface(s.surface, 0, 0, 16);
    s.painter.reset();
}

bool screen_is_open() {
    return state().open;
}
int screen_mode() {
    return state().mode;
}

Surface& screen_surface() {
    return state().open ? state().surface : empty_surface();
}

Painter& screen_painter() {
    return state().painter;
}

const TextMetrics& text_metrics() {
    return state().metrics;
}
ScreenBackend* screen_backend() {
    return state().backend;
}

void screen_present(bool force) {
    ScreenState& s = state();
    if (!s.open || !s.backend) return;
    if (!force && s.presented_generation == s.surface.generation) return;
    // Real time, not the program's clock: a test's fake clock must not stop
    // the window from being redrawn.
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    if (!force && now - s.last_present_ms < kPresentIntervalMs) return;
    s.backend->present(s.surface);
    s.presented_generation = s.surface.generation;
    s.last_present_ms = now;
}

void screen_present_changes() {
    ScreenState& s = state();
    if (!s.open || !s.backend || s.presented_generation == s.surface.generation) return;
    screen_present(true);
}

void screen_pump() {
    ScreenState& s = state();
    if (!s.open || !s.backend) return;
    screen_present(false);
    s.backend->poll(keyboard_sink());
}

bool set_screen_full_screen(bool on) {
    ScreenState& s = state();
    if (!s.open || !s.backend || !s.backend->set_full_screen(on)) return false;
    screen_present(true);
    return true;
}

bool screen_full_screen() {
    const ScreenState& s = state();
    return s.open && s.backend && s.backend->full_screen();
}

void toggle_full_screen() {
    set_screen_full_screen(!screen_full_screen());
}

void set_screen_palette(int index, Rgb6 colour) {
    ScreenState& s = state();
    set_palette_entry(s.surface, index, colour);
    screen_present(true);
}

Rgb6 screen_palette(int index) {
    if (index < 0 || index > 255) return {};
    return state().surface.palette[static_cast<size_t>(index)];
}

bool save_screenshot(const std::string& path) {
    if (!state().open) return false;
    return write_png(path, state().surface);
}

void set_screenshot_folder(const std::string& folder) {
    state().screenshot_folder = folder.empty() ? "." : folder;
}

void screenshot_key() {
    ScreenshotNotice n;
    n.path = next_screenshot_path();
    errno = 0;
    n.saved = save_screenshot(n.path);
    if (!n.saved)
        n.reason = !screen_is_open() ? "no screen is open"
                   : errno != 0      ? std::strerror(errno)
                                     : "the picture could not be written";
    state().notice = std::move(n);
    idle_wake();  // a waiting loop tells of it at once
}

bool take_screenshot_notice(ScreenshotNotice& out) {
    ScreenState& s = state();
    if (!s.notice) return false;
    out = std::move(*s.notice);
    s.notice.reset();
    return true;
}

std::string next_screenshot_path() {
    ScreenState& s = state();
    char name[64];
    BrokenDownTime t;
    local_time(now_seconds(), t);
    std::snprintf(name, sizeof name, "kestra-%04d%02d%02d-%02d%02d%02d-%d.png", t.year + 1900,
                  t.month + 1, t.day, t.hour, t.minute, t.second, ++s.screenshot_number);
    if (!s.screenshot_folder) {
        const std::string pictures = user_pictures_dir();
        s.screenshot_folder = pictures.empty() ? "." : pictures;
    }
    std::string folder = *s.screenshot_folder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

}  // namespace kestra
