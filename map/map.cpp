/*
 * Turns the configured view into a drawn map and keeps picture, view and zoom level in step
 * afterwards. layout_map must succeed first, since redraws, hit tests and mouse moves do nothing
 * while the view is invalid. A view change offers new edges to set_view, and only when they are
 * accepted does it redraw, put the pointer back and settle the zoom level. Drawing runs between
 * clip_to_map and clip_to_screen, which switch the painter and the kit together.
 */
#include "map/map.h"

#include <algorithm>

#include "core/exit_steps.h"
#include "core/quake_list.h"
#include "map/graticule.h"
#include "map/kit.h"
#include "map/overlays.h"
#include "map/symbols.h"
#include "map/view_moves.h"
#include "platform/screen.h"

namespace kestra {

namespace {

constexpr int kBlack = 3;
// Zoom levels count steps from the configured view, which is level 0: at most six halvings of the
// latitude span, or two doublings.
constexpr int kMaxZoomIn = 6;
constexpr int kMaxZoomOut = -2;

// The pointer has to come second, because redraw_map paints over the whole rectangle.
void redraw_and_highlight(MapContext& map, const QuakeRecord* selected) {
    redraw_map(map);
    highlight_selected(map, selected, true);
}

}  // namespace

int map_screen_colour(const MapContext& map, int which) {
    // An index outside 0 to 19 gives kBlack instead of reading beyond the table.
    if (which < 0 || which >= kMapScreenColourCount) return kBlack;
    const MapScreenColours& colours =
        map.screen_colours ? *map.screen_colours : kMapDefaultScreenColours;
    return colours[static_cast<size_t>(which)];
}

bool layout_map(MapContext& map, bool menu_bar_shown) {
    const TextMetrics& t = text_metrics();
    map.rect = map_rect_for(t.columns, t.rows, t.cell_width, t.cell_height, menu_bar_shown);
    const double aspect = map.view_settings.aspect_factor;
    // With a width of 640, a height of 480 and a factor of 1.5 this gives 2.0; a height of zero
    // leaves the bare factor and avoids the division. The star table below is scaled by the
    // result, so this comes first.
    map.view.pixel_aspect =
        t.height > 0 ? static_cast<double>(t.width) / t.height * aspect : aspect;
    map.kit.kit_ready();
    map.kit.load_map_font();
    scale_star_table(map.symbols, map.view.pixel_aspect);
    map.view.zoom_level = 0;
    const MapViewSettings& s = map.view_settings;
    if (!set_view(map.view, map.rect, s.configured_top, s.configured_bottom,
                  s.configured_central_meridian)) {
        add_exit_message(kInvalidMapViewMessage);
        return false;
    }
    return true;
}

void redraw_map(MapContext& map) {
    if (!map.view.valid) return;
    const MapRect& r = map.rect;
    Painter& p = screen_painter();
    // The frame lies one pixel outside the map rectangle, so clipping to the map would cut it off.
    clip_to_screen(map);
    p.set_write_mode(WriteMode::replace);
    p.set_line_style(0xFFFF);
    p.set_solid_fill();
    p.set_colour(kBlack);
    p.rectangle(Fill::outline, r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
    p.set_colour(map_screen_colour(map, kMapColourBackground));
    p.rectangle(Fill::filled, r.left, r.top, r.right, r.bottom);
    // The fill has just wiped out the old pointer, so pixels kept from under it no longer match
    // the screen.
    forget_highlight_background(map);
    // The drawing buffer of this one redraw.
    OverlayPointBuffer buffer(map.overlay_buffer_limit);
    // Lent until the matching take-back at the end; an early return added in between would have to
    // give it back too.
    map.kit.lend_work_buffer();
    clip_to_map(map);
    // Later layers cover earlier ones: quakes stay visible over graticule and overlays.
    draw_overlays(map, buffer);
    draw_graticule(map);
    plot_all_quakes(map);
    draw_scale_bar(map);
    clip_to_screen(map);
    p.set_colour(kBlack);
    p.set_line_style(0xFFFF);
    p.set_write_mode(WriteMode::replace);
    map.kit.take_back_work_buffer();
}

bool is_on_map(const MapContext& map, float latitude, float longitude) {
    if (!map.view.valid) return false;
    return point_on_map(map.rect, to_screen_wrapped(map.view, latitude, longitude));
}

bool zoom_in(MapContext& map, const QuakeRecord* selected, double latitude, double longitude) {
    MapView& v = map.view;
    if (v.zoom_level >= kMaxZoomIn) return false;
    // A quarter of the span on either side of the centre halves it: 40 to 20 around latitude 30
    // gives d = 5 and a view from 35 to 25.
    const double d = (v.top - v.bottom) * 0.25;
    if (!set_view(v, map.rect, latitude + d, latitude - d, longitude)) return false;
    redraw_and_highlight(map, selected);
    ++v.zoom_level;
    return true;
}

bool zoom_out(MapContext& map, const QuakeRecord* selected, double latitude, double longitude) {
    MapView& v = map.view;
    if (v.zoom_level <= kMaxZoomOut) return false;
    // The full span on either side doubles it: 40 to 20 around 30 gives d = 20 and a view from 50
    // to 10.
    const double d = v.top - v.bottom;
    if (!set_view(v, map.rect, latitude + d, latitude - d, longitude)) return false;
    redraw_and_highlight(map, selected);
    --v.zoom_level;
    return true;
}

bool restore_view(MapContext& map, const QuakeRecord* selected) {
    const MapViewSettings& s = map.view_settings;
    if (!set_view(map.view, map.rect, s.configured_top, s.configured_bottom,
                  s.configured_central_meridian))
        return false;
    redraw_and_highlight(map, selected);
    map.view.zoom_level = 0;
    return true;
}

namespace {

// Installs the edges and redraws; false (nothing changed) when refused.
bool install(MapContext& map, const QuakeRecord* selected, const ViewEdges& e) {
    if (!set_view(map.view, map.rect, e.top, e.bottom, e.central_meridian)) return false;
    redraw_and_highlight(map, selected);
    return true;
}

}  // namespace

bool zoom_around(MapContext& map, const QuakeRecord* selected, Point at, bool in) {
    MapView& v = map.view;
    if (!v.valid || (in ? v.zoom_level >= kMaxZoomIn : v.zoom_level <= kMaxZoomOut)) return false;
    // Copied before install changes the view, so the new level is always one step from the old
    // one.
    const int16_t level = v.zoom_level;
    if (!install(map, selected,
                 zoomed_around(v, map.rect.width, map.rect.height, at, in ? 0.5 : 2.0)))
        return false;
    map.view.zoom_level = static_cast<int16_t>(level + (in ? 1 : -1));
    return true;
}

bool move_view(MapContext& map, const QuakeRecord* selected, Point from, Point to) {
    const int16_t level = map.view.zoom_level;
    if (!map.view.valid ||
        !install(map, selected, dragged(map.view, map.rect.width, map.rect.height, from, to)))
        return false;
    map.view.zoom_level = level;
    return true;
}

bool centre_view(MapContext& map, const QuakeRecord* selected, double latitude, double longitude) {
    const int16_t level = map.view.zoom_level;
    if (!map.view.valid || !install(map, selected, centred_on(map.view, latitude, longitude)))
        return false;
    map.view.zoom_level = level;
    return true;
}

int quake_near(const MapContext& map, Point at, int radius) {
    if (!map.quakes || !map.view.valid) return -1;
    const MapView& v = map.view;
    // Each quake where it is drawn: and a turn east or west as well when the
    // view crosses the 180 degree meridian.
    double turns[3] = {0.0, 0.0, 0.0};
    int n_turns = 1;
    // In a view whose west edge is -190, a quake at longitude 175 is also tried at -185, where it
    // is visible.
    if (v.west < -180.0) turns[n_turns++] = -360.0;
    if (v.east > 180.0) turns[n_turns++] = 360.0;
    int best = -1;
    // Starting from the squared radius makes the limit inclusive: with radius 5, an offset of (3,
    // 4) gives 25 and still counts. The 64-bit product keeps a large radius from overflowing.
    int64_t best_distance = int64_t{radius} * radius;
    for (int i = 0; i < map.quakes->count(); ++i) {
        const QuakeRecord& r = map.quakes->record(i);
        for (int t = 0; t < n_turns; ++t) {
            const Point p = to_screen(v, r.latitude, r.longitude + turns[t]);
            const int64_t dx = p.x - at.x, dy = p.y - at.y;
            const int64_t d = dx * dx + dy * dy;
            // Accepting equality lets the later record win a tie.
            if (d <= best_distance) {
                best = i;
                best_distance = d;
            }
        }
    }
    return best;
}

void clip_to_map(MapContext& map) {
    const MapRect& r = map.rect;
    screen_painter().set_viewport(r.left, r.top, r.right, r.bottom);
    map.kit.set_origin(r.left, r.top);
    // Clip edges are given in screen coordinates, although the origin has just moved to the map's
    // corner.
    map.kit.clip_region(r.left, r.top, r.right, r.bottom);
    map.kit.text_clip(r.left, r.top, r.right, r.bottom);
}

void clip_to_screen(MapContext& map) {
    screen_painter().reset_viewport();
    map.kit.set_origin(0, 0);
    map.kit.reset_clip();
    const Surface& s = screen_surface();
    // Edges are inclusive, so a surface 640 wide ends at 639.
    map.kit.text_clip(0, 0, s.width - 1, s.height - 1);
}

}  // namespace kestra
