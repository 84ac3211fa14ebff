#include "map/map.h"

namespace kestra {

namespace {
MapHooks g_hooks;
bool g_overlay_shown = false;
}  // namespace

void set_map_hooks(const MapHooks& hooks) {
    g_hooks = hooks;
}
const MapHooks& map_hooks() {
    return g_hooks;
}

// Placeholders until the map drawing lands: the screen keeps working with an
// empty map area.
bool layout_map(bool) {
    return true;
}
void redraw_map() {}
void highlight_selected(bool) {}
void plot_quake(int) {}
bool is_on_map(float latitude, float longitude) {
    if (!map_view().valid) return false;
    return point_on_map(to_screen_wrapped(latitude, longitude));
}
bool zoom_in(double, double) {
    return false;
}
bool zoom_out(double, double) {
    return false;
}
bool restore_view() {
    return false;
}
void draw_legend_box(int, int) {}
void set_map_overlay_shown(bool on) {
    g_overlay_shown = on;
}
bool map_overlay_shown() {
    return g_overlay_shown;
}

}  // namespace kestra
