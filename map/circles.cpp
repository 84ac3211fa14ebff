/*
 * Draws ellipses that stand for circles on the ground, with dot fill, outline and value labels. A
 * radius in kilometres is turned into pixels by the view's scales, the quake's position into map
 * coordinates, and draw_labelled_ellipse places the labels before draw_mark_ellipse draws the
 * shape with gaps left for them. The dot fill travels through map.circles.rows, which show_circle
 * exchanges for the length of its own drawing. Labels use screen coordinates and the ellipse map
 * coordinates, so the map's left and top are added for the text alone.
 */
#include "map/circles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "map/graticule.h"
#include "map/kit.h"
#include "map/map.h"
#include "map/view.h"
#include "platform/screen.h"

namespace kestra {

namespace {

constexpr double kKmPerMile = 1.609344;

// Pixel coordinates far beyond the map are held at +-2^30: still off every
// screen, and sums of two of them still fit an int.
constexpr int64_t kFar = int64_t{1} << 30;
int held(int64_t v) {
    return static_cast<int>(std::clamp(v, -kFar, kFar));
}

// Adds a half and cuts toward zero: 12.6 gives 13, but -3.2 gives -2. A NaN fails the comparison
// and becomes 0, so the conversion to int stays in range.
int held_radius(double pixels) {
    const double r = std::trunc(pixels + 0.5);
    if (!(r > -kMaxMarkRadius)) return r < 0 ? -kMaxMarkRadius : 0;  // also not a number
    return static_cast<int>(std::min(r, double{kMaxMarkRadius}));
}

// Bits leaving at the right come back at the left: 0x8888 turned by 1 is 0x4444.
uint16_t rotate_right(uint16_t v, int bits) {
    bits &= 15;
    if (bits == 0) return v;
    return static_cast<uint16_t>((v >> bits) | (v << (16 - bits)));
}

// The ellipse's drawing in map coordinates, with its centre, the map size
// and the painter of the map viewport.
class MarkEllipse {
  public:
    // The painter and the patterns are held by reference and must outlive this object. Positions
    // are 64-bit so that centre plus radius cannot overflow.
    MarkEllipse(Painter& p, const MapRect& rect, const RowPatterns& rows, int64_t x, int64_t y)
        : p_(p), rows_(rows), x_(x), y_(y), w_(rect.width), h_(rect.height) {}

    bool wholly_outside(int64_t rx, int64_t ry) const {
        return x_ + rx < 0 || x_ - rx > w_ || y_ + ry < 0 || y_ - ry > h_;
    }

    // The dot pattern of the row at offset b, from x + a to x + c, in the
    // row's pattern turned so that the dots keep fixed map columns.
    void pattern_line(int64_t b, int64_t a, int64_t c) {
        const int64_t row = y_ + b;
        if (row < 0 || row > h_ || x_ + a > w_ || x_ + c < 0) return;
        const int64_t start = std::max<int64_t>(x_ + a, 0);
        const int64_t end = std::min<int64_t>(x_ + c, w_);
        // The row is known to be 0 or more here, so the index is 0 to 7.
        const uint16_t mask = rows_[static_cast<size_t>(row & 7)];
        if (mask == 0) return;
        // The line begins at the clipped start, so the mask is turned to match: at column 3 the
        // turn is (-3) & 7 = 5, and 0x8888 becomes 0x4444. Turning by at most 7 is enough for
        // masks that repeat every eight bits, as those in circles.h do.
        p_.set_line_style(rotate_right(mask, static_cast<int>((-start) & 7)));
        p_.line(held(start), held(row), held(end), held(row));
    }

    void pixel(int64_t dx, int64_t dy) { p_.set_pixel(held(x_ + dx), held(y_ + dy)); }

    // With i or j at 0 the mirrored pixels coincide and are set twice, which is harmless in
    // replace mode but would cancel in exclusive-or.
    void four(int64_t i, int64_t j) {
        pixel(i, j);
        pixel(-i, j);
        pixel(i, -j);
        pixel(-i, -j);
    }

    void solid_row(int64_t i, int64_t j) {
        const int64_t row = y_ + j;
        if (row < 0 || row > h_ || x_ - i > w_ || x_ + i < 0) return;
        p_.set_line_style(0xFFFF);
        p_.line(held(std::min<int64_t>(x_ + i, w_)), held(row), held(std::max<int64_t>(x_ - i, 0)),
                held(row));
    }

  private:
    Painter& p_;
    const RowPatterns& rows_;
    int64_t x_, y_;
    int64_t w_, h_;
};

}  // namespace

double set_circle_radius(CircleSettings& s, double radius) {
    const double previous = s.radius;
    if (!std::isnan(radius)) s.radius = radius < 0.0 ? 0.0 : radius;
    return previous;
}

// The sign is kept here; the drawing functions take the absolute value.
int mark_radius_x(const MapView& view, double latitude, double km) {
    return held_radius(pixels_per_km_x(view, latitude) * km);
}
int mark_radius_y(const MapView& view, double km) {
    return std::abs(held_radius(pixels_per_km_y(view) * km));
}

void draw_mark(MapContext& map, const QuakeRecord& quake, double km, std::string_view text,
               int colour, const QuakeRecord* selected) {
    const int rx = mark_radius_x(map.view, quake.latitude, km);
    const int ry = mark_radius_y(map.view, km);
    const Point centre = to_screen(map.view, quake.latitude, quake.longitude);
    draw_labelled_ellipse(map, selected, centre.x, centre.y, rx, ry, text, colour);
}

bool show_circle(MapContext& map, const QuakeRecord* quake, const QuakeRecord* selected) {
    // The negated comparisons turn away NaN positions too.
    if (quake == nullptr || !(std::fabs(quake->latitude) <= 90.0f) ||
        !(std::fabs(quake->longitude) <= 180.0f))
        return false;
    std::string unit;
    const int index = distance_unit_name(map.graticule, &unit);
    CircleSettings& c = map.circles;
    // 50 miles become 80.4672 km, while the label keeps the radius as the user set it.
    const double km = index == kUnitMiles ? c.radius * kKmPerMile : c.radius;
    char label[64];
    std::snprintf(label, sizeof label, "%-.0f %2.2s", c.radius, unit.c_str());
    // draw_labelled_ellipse reads the patterns from map.circles, so they must be set before the
    // call and put back after it for the ground-motion marks.
    c.rows = kCircleRowPatterns;
    draw_mark(map, *quake, km, label, map_screen_colour(map, kMarkColourCircle), selected);
    c.rows = kNormalRowPatterns;
    return true;
}

void draw_mark_ellipse(const MapRect& rect, const RowPatterns& rows, int x, int y, int rx_in,
                       int ry_in, int g, int f) {
    // A zero radius draws nothing and would otherwise be a divisor below.
    if (rx_in == 0) return;
    const int64_t rx = std::abs(int64_t{rx_in});
    const int64_t ry = std::abs(int64_t{ry_in});
    Painter& p = screen_painter();
    MarkEllipse e(p, rect, rows, x, y);
    if (e.wholly_outside(rx, ry)) return;
    // The centre row is drawn by itself because the loop mirrors rows j and -j, starting at 1.
    e.pattern_line(0, -rx, rx);
    if (f == 0) {
        e.pixel(rx, 0);
        e.pixel(-rx, 0);
    }
    const double ry2 = static_cast<double>(ry) * static_cast<double>(ry);
    const double k = ry2 / (static_cast<double>(rx) * static_cast<double>(rx));
    double t = static_cast<double>(rx) + 0.5;
    int64_t j = 1;
    // Walks columns from the tip to the centre while j, the next unfilled row, only grows. With
    // both radii 5 and no gaps, column 5 has h = 2.18 and takes rows 1 and 2, column 4 takes row
    // 3, column 3 takes row 4, and at column 2 row 5 is closed by a solid line.
    for (int64_t i = rx; i >= 0; --i) {
        t -= 1.0;
        const double radicand = ry2 - k * t * t;
        // The half-height of the ellipse at the column's inner edge.
        const double h = radicand < 0.0 ? 0.0 : std::sqrt(radicand);
        const bool outline = g < i && f < j;
        if (static_cast<double>(j) - h <= 0.5) {
            if (static_cast<double>(j) <= h) {
                while (static_cast<double>(j) <= h) {
                    e.pattern_line(j, -i, i);
                    e.pattern_line(-j, -i, i);
                    // Tested afresh for each row, since j moves on while outline holds the answer
                    // for the row at the start of the column.
                    if (g < i && f < j) e.four(i, j);
                    ++j;
                }
            } else if (ry == j && g == 0) {
                // Only an outline without a label gap gets this cap; it finishes the ellipse, so
                // the loop ends.
                e.solid_row(i, j);
                e.solid_row(i, -j);
                break;
            } else if (outline) {
                e.four(i, j);
            }
        } else if (outline) {
            // The edge lies more than half a pixel below row j: the pixel of
            // the row before, toward the centre.
            e.four(i, j - 1);
        }
    }
    // pattern_line leaves its dot mask in the painter; later lines must be solid again.
    p.set_line_style(0xFFFF);
}

void draw_labelled_ellipse(MapContext& map, const QuakeRecord* selected, int x, int y, int rx,
                           int ry, std::string_view text, int colour) {
    highlight_selected(map, selected, false);
    clip_to_map(map);
    Painter& p = screen_painter();
    Kit& kit = map.kit;
    p.set_colour(colour);
    p.set_write_mode(WriteMode::replace);
    kit.select_font(0);
    kit.text_colour(colour, 0);

    const int e = kit.text_width(text);
    int g = 0, f = 0;
    if (e > 0) {
        // Labels are placed in screen pixels.
        const MapRect& m = map.rect;
        const int64_t sx = int64_t{x} + m.left, sy = int64_t{y} + m.top;
        const int64_t arx = std::abs(int64_t{rx}), ary = std::abs(int64_t{ry});
        // With text 40 pixels wide, a horizontal radius of 30 gives one label above; 100 gives top
        // and bottom labels and g = 22; a vertical radius of 80 or more adds the side labels and f
        // = 22.
        if (arx < e) {
            kit.draw_text(text, "BC", held(sx), held(sy - ary - 1));
        } else {
            kit.draw_text(text, "MC", held(sx + 1), held(sy - ary));
            kit.draw_text(text, "MC", held(sx + 1), held(sy + ary));
            g = e / 2 + 2;
            if (ary >= 2 * int64_t{e}) {
                if (kit.select_font(90)) {
                    kit.text_colour(colour, 0);
                    kit.draw_text(text, "MC", held(sx - arx), held(sy));
                }
                if (kit.select_font(270)) {
                    kit.text_colour(colour, 0);
                    kit.draw_text(text, "UC", held(sx + arx - 2), held(sy));
                }
                f = g;
            }
        }
    }
    draw_mark_ellipse(map.rect, map.circles.rows, x, y, rx, ry, g, f);

    kit.select_font(0);
    p.set_write_mode(WriteMode::replace);
    // The full screen is restored before the pointer is put back, undoing the opening steps in
    // reverse.
    clip_to_screen(map);
    highlight_selected(map, selected, true);
}

}  // namespace kestra
