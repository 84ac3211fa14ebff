/*
 * Keeps the settings for grid lines and distance unit, and draws the latitude and longitude grid
 * and the scale bar over the map. Setters refuse unusable values, so the drawing code can index
 * the unit names directly. Both drawings take their geometry from the current view. Lines go
 * through the painter in map coordinates, while labels are placed on the screen, so the map's left
 * and top must be accounted for between the two.
 */
#include "map/graticule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "map/kit.h"
#include "map/map.h"
#include "map/view.h"
#include "platform/bios_text.h"
#include "platform/screen.h"

namespace kestra {

namespace {
// The order matters: distance_unit is the index, and scale_bar_figures steps from km to meters and
// from miles to feet by adding one.
constexpr const char* kUnitNames[4] = {"km", "meters", "miles", "feet"};
}  // namespace

void set_graticule_shown(GraticuleSettings& s, bool on) {
    s.shown = on;
}

void set_graticule_interval(GraticuleSettings& s, double degrees) {
    // Rounds to whole minutes: 0.251 degrees is 15.06 minutes, stored as 15, or 0.25 degrees.
    double minutes = std::trunc(std::fabs(degrees) * 60.0 + 0.5);
    double interval = minutes * (1.0 / 60.0);
    // Less than half a minute rounds to 0 and hides the graticule; the former interval stays
    // stored.
    if (!std::isfinite(interval) || interval < 0.001) {
        s.shown = false;
        return;
    }
    s.interval = interval;
}

int set_distance_unit(GraticuleSettings& s, int index) {
    int previous = s.distance_unit;
    if (index >= 0 && index <= 3) s.distance_unit = static_cast<int16_t>(index);
    return previous;
}

int distance_unit_name(const GraticuleSettings& s, std::string* name) {
    int index = s.distance_unit;
    if (name) *name = kUnitNames[index];
    return index;
}

}  // namespace kestra

namespace kestra {

namespace {
constexpr double kMilesPerKm = 0.621371192;
constexpr int kBlack = 3;
constexpr char kDegreeSign = '\xF8';
// Beyond this many lines the interval is too fine to be read (and a loop
// over them would take for ever): the graticule is left out.
constexpr double kMostLines = 20000;
}  // namespace

std::string graticule_label(double s, bool minutes) {
    while (s < -180.0) s += 360.0;
    while (s > 180.0) s -= 360.0;
    char text[32];
    const double whole = std::trunc(s);
    int n = std::snprintf(text, sizeof text, "%2d%c", static_cast<int>(whole), kDegreeSign);
    if (minutes)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02d'",
                      static_cast<int>(std::trunc(std::fabs(s - whole) * 60.0 + 0.5)));
    return text;
}

void draw_graticule(MapContext& map) {
    if (!map.graticule.shown) return;
    const MapView& v = map.view;
    const MapRect& r = map.rect;
    Kit& kit = map.kit;
    const double iv = map.graticule.interval;
    // The negated test also stops a NaN interval, and a zero one would never advance the loops.
    if (!(iv > 0) || v.longitude_span / iv > kMostLines || (v.top - v.bottom) / iv > kMostLines)
        return;
    const bool minutes = iv != std::trunc(iv);
    Painter& p = screen_painter();
    p.set_write_mode(WriteMode::exclusive_or);
    p.set_colour(15);
    p.set_line_style(0x1111);
    kit.text_colour(kBlack, 0);
    // Truncation goes toward zero: at interval 10, west = -118 starts at -110, already inside,
    // while west = 12 starts at 10 and is stepped to 20.
    double s = std::trunc(v.west / iv) * iv;
    while (s < v.west) s += iv;
    if (s <= v.east) {
        // The first meridian may lie on the east edge, but later ones must be short of it. Without
        // the rotated font the lines are still drawn, unlabelled.
        do {
            const int x = to_screen(v, v.top, s).x;
            p.line(x, 0, x, r.height);
            if (kit.select_font(90))
                kit.draw_text(graticule_label(s, minutes), "BL", r.left + x - 1,
                              r.top + r.height - 1);
            s += iv;
        } while (s < v.east);
    }
    kit.select_font(0);
    s = std::trunc(v.bottom / iv) * iv;
    while (s < v.bottom) s += iv;
    for (; s <= v.top; s += iv) {
        const int y = to_screen(v, s, v.west).y;
        p.line(0, y, r.width, y);
        kit.draw_text(graticule_label(s, minutes), "BL", r.left + 2, r.top + y - 1);
    }
    // The painter is shared, so exclusive-or mode and the dotted style must not outlast this
    // drawing.
    p.set_colour(kBlack);
    p.set_write_mode(WriteMode::replace);
    p.set_line_style(0xFFFF);
}

ScaleBarFigures scale_bar_figures(const MapContext& map) {
    const MapView& v = map.view;
    ScaleBarFigures f;
    f.unit = map.graticule.distance_unit;
    // Holding the middle latitude within 89 degrees keeps the cosine above zero, as u is a divisor
    // below.
    const double phi = std::clamp((v.top + v.bottom) * 0.5, -89.0, 89.0);
    double u = std::cos(phi * kRadiansPerDegree) * kKmPerDegree;
    if (f.unit > 1) u *= kMilesPerKm;
    // u is the length of one degree of longitude, so c is two ninths of the view's width: the
    // longest bar allowed.
    double c = 0.2222222222222222 * v.longitude_span * u;
    // Lengths below one are shown in the smaller unit: 0.5 km becomes 500 meters, and a mile
    // counts 1000 * 5.28 feet.
    if (c < 1.0) {
        c *= 1000.0;
        u *= 1000.0;
        if (f.unit > 1) {
            c *= 5.28;
            u *= 5.28;
        }
        if (f.unit < 3) ++f.unit;
    }
    // Finds a round length not above c, moving factors from c into n: 340 gives n = 100 with 3.4
    // left, then 200 with 1.7 left. The leading digit ends as 1, 2, 4 or 5.
    int32_t n = 1;
    // The view is at most a few turns wide, so n stays far inside 32 bits.
    while (c > 10.0 && n < 100000000) {
        n *= 10;
        c *= 0.1;
    }
    if (c > 5.0) {
        n *= 5;
        c *= 0.2;
    }
    while (c > 2.0 && n < 1000000000) {
        n *= 2;
        c *= 0.5;
    }
    f.length = n;
    const double pixels = n * (v.x_scale / u) + 0.5;
    f.pixels = static_cast<int>(std::clamp(pixels, 0.0, 1e9));
    f.text = std::to_string(n) + " " + kUnitNames[f.unit];
    return f;
}

void draw_scale_bar(MapContext& map) {
    const ScaleBarFigures f = scale_bar_figures(map);
    const TextMetrics& t = text_metrics();
    const MapRect& r = map.rect;
    // Both cell sizes are used below, the height as a divisor.
    if (t.cell_height <= 0 || t.cell_width <= 0) return;
    const int s = static_cast<int>(f.text.size());
    const int row = r.bottom / t.cell_height - 2;
    const int column = 11 - s / 2;
    bios_set_cursor(row, column);
    bios_put_cells(f.text, 138);
    const int b = f.pixels;
    // Centres the bar under the text; a bar wider than the text makes the first term negative and
    // starts left of it.
    const int x0 = (s * t.cell_width - b) / 2 + column * t.cell_width - r.left - 1;
    const int y0 = row * t.cell_height - r.top - 1;
    Painter& p = screen_painter();
    p.set_colour(kBlack);
    p.set_line_style(0xFFFF);
    p.set_write_mode(WriteMode::replace);
    p.move_to(x0, y0 - 4);
    p.line_to(x0, y0 - 2);
    p.line_to(x0 + b, y0 - 2);
    p.line_to(x0 + b, y0 - 4);
    p.rectangle(Fill::outline, x0, y0 - 2, x0 + b, y0);
    // Fills the one row inside the frame over its right half, giving the bar two contrasting
    // halves.
    p.line(x0 + b / 2, y0 - 1, x0 + b, y0 - 1);
}

}  // namespace kestra
