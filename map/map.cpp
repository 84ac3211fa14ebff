#include "map/map.h"

#include <algorithm>

#include "core/exit_steps.h"
#include "map/graticule.h"
#include "map/kit.h"
#include "map/overlays.h"
#include "map/symbols.h"
#include "platform/screen.h"

namespace kestra {

namespace {

struct MapState {
    MapHooks hooks;
    bool overlay_shown = false;
};
MapState g;

constexpr int kBlack = 3;
constexpr int kMaxZoomIn = 6;
constexpr int kMaxZoomOut = -2;

void redraw_and_highlight() {
    redraw_map();
    highlight_selected(true);
}

}  // namespace

void set_map_hooks(const MapHooks& hooks) {
    g.hooks = hooks;
}
const MapHooks& map_hooks() {
    return g.hooks;
}

int map_screen_colour(int which) {
    if (which < 0 || which >= kMapScreenColourCount) return kBlack;
    if (g.hooks.screen_colour) return g.hooks.screen_colour(g.hooks.user, which);
    return kMapDefaultScreenColours[static_cast<size_t>(which)];
}

int map_age_table(int32_t* ages, int16_t* colours, int capacity) {
    if (g.hooks.age_table) return g.hooks.age_table(g.hooks.user, ages, colours, capacity);
    const int n = std::min(capacity, 8);
    for (int i = 0; i < n; ++i) {
        ages[i] = i;
        colours[i] = 14;
    }
    return n;
}

bool layout_map(bool menu_bar_shown) {
    const TextMetrics& t = text_metrics();
    const MapRect r = map_rect_for(t.columns, t.rows, t.cell_width, t.cell_height, menu_bar_shown);
    set_map_rect(r.left, r.top, r.right, r.bottom);
    set_pixel_aspect(t.height > 0 ? static_cast<double>(t.width) / t.height * aspect_factor()
                                  : aspect_factor());
    kit_ready();
    load_map_font();
    scale_star_table(map_view().pixel_aspect);
    map_view().zoom_level = 0;
    const MapViewSettings& s = map_view_settings();
    if (!set_view(s.configured_top, s.configured_bottom, s.configured_central_meridian)) {
        add_exit_message(kInvalidMapViewMessage);
        return false;
    }
    return true;
}

void redraw_map() {
    if (!map_view().valid) return;
    const MapRect& r = map_rect();
    Painter& p = screen_painter();
    clip_to_screen();
    p.set_write_mode(WriteMode::replace);
    p.set_line_style(0xFFFF);
    p.set_solid_fill();
    p.set_colour(kBlack);
    p.rectangle(Fill::outline, r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
    p.set_colour(map_screen_colour(kMapColourBackground));
    p.rectangle(Fill::filled, r.left, r.top, r.right, r.bottom);
    forget_highlight_background();
    allocate_overlay_buffer();
    kit_lend_work_buffer();
    clip_to_map();
    draw_overlays();
    draw_graticule();
    plot_all_quakes();
    draw_scale_bar();
    clip_to_screen();
    p.set_colour(kBlack);
    p.set_line_style(0xFFFF);
    p.set_write_mode(WriteMode::replace);
    kit_take_back_work_buffer();
    release_overlay_buffer();
}

bool is_on_map(float latitude, float longitude) {
    if (!map_view().valid) return false;
    return point_on_map(to_screen_wrapped(latitude, longitude));
}

bool zoom_in(double latitude, double longitude) {
    MapView& v = map_view();
    if (v.zoom_level >= kMaxZoomIn) return false;
    const double d = (v.top - v.bottom) * 0.25;
    if (!set_view(latitude + d, latitude - d, longitude)) return false;
    redraw_and_highlight();
    ++v.zoom_level;
    return true;
}

bool zoom_out(double latitude, double longitude) {
    MapView& v = map_view();
    if (v.zoom_level <= kMaxZoomOut) return false;
    const double d = v.top - v.bottom;
    if (!set_view(latitude + d, latitude - d, longitude)) return false;
    redraw_and_highlight();
    --v.zoom_level;
    return true;
}

bool restore_view() {
    const MapViewSettings& s = map_view_settings();
    if (!set_view(s.configured_top, s.configured_bottom, s.configured_central_meridian))
        return false;
    redraw_and_highlight();
    map_view().zoom_level = 0;
    return true;
}

void set_map_overlay_shown(bool on) {
    g.overlay_shown = on;
}
bool map_overlay_shown() {
    return g.overlay_shown;
}

void reset_map() {
    g = MapState{};
    reset_map_view();
    reset_symbols();
    set_overlay_buffer_limit(SIZE_MAX);
}

}  // namespace kestra
