// The distance circle and the labelled ellipses the ground-motion estimates
// are drawn with.
//
// A mark is a circle on the ground, so an ellipse on the screen (its radii
// from the map's kilometre scales), outlined by single pixels, filled with a
// sparse dot pattern and labelled with its value.  Marks are not kept: the
// next map redraw removes them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/quake.h"

namespace kestra {

// The [colors] entries of the marks: their index in the screen colour table
// (map_screen_colour gives the palette number).
constexpr int kMarkColourAcceleration = 16;
constexpr int kMarkColourVelocity = 17;
constexpr int kMarkColourIntensity = 18;
constexpr int kMarkColourCircle = 19;

// The dot fill: one 16-bit line-style mask per map row (y & 7).  Normal
// contents (ground-motion marks) and the sparser ones of the circle.
using RowPatterns = std::array<uint16_t, 8>;
constexpr RowPatterns kNormalRowPatterns = {0x8888, 0, 0x2222, 0, 0x8888, 0, 0x2222, 0};
constexpr RowPatterns kCircleRowPatterns = {0x8080, 0, 0, 0, 0x0808, 0, 0, 0};

struct MapContext;
struct MapRect;
struct MapView;

// The circle's radius, and the dot fill the marks are drawn with (the
// circle's own while it is drawn).
struct CircleSettings {
    double radius = 50.0;  // in the current distance unit
    RowPatterns rows = kNormalRowPatterns;
};

// A negative radius is stored as 0 and one that is not a number is refused.
// Returns the previous radius.
double set_circle_radius(CircleSettings& s, double radius);

// The circle around the quake in the `circle` colour, labelled with the
// radius and the unit's first two letters ("50 mi").  False when there is no
// quake or its position is out of range.  The pointer at the selected quake
// (none: nullptr) is taken away for the drawing and put back after it.
bool show_circle(MapContext& map, const QuakeRecord* quake, const QuakeRecord* selected);

// Radii in pixels of `km` around a latitude, from the map's kilometre
// scales (rounded; limited to kMaxMarkRadius).
constexpr int kMaxMarkRadius = 1 << 22;
int mark_radius_x(const MapView& view, double latitude, double km);
int mark_radius_y(const MapView& view, double km);

// A mark of `km` around the quake, labelled `text`, in the palette colour;
// the pointer at the selected quake is put back after it.
void draw_mark(MapContext& map, const QuakeRecord& quake, double km, std::string_view text,
               int colour, const QuakeRecord* selected);

// An ellipse of single pixels around (x, y) (map coordinates), dot-filled,
// labelled: one label above it when the text is wider than rx; labels on
// the top and bottom edges (the outline open under them) when it is not
// twice as tall as the text is wide; otherwise also labels on the left and
// right edges in the rotated fonts.  Clipped to the map; the pointer at the
// selected quake is taken away for the drawing and put back after it.
void draw_labelled_ellipse(MapContext& map, const QuakeRecord* selected, int x, int y, int rx,
                           int ry, std::string_view text, int colour);

// The ellipse alone, in the painter's current colour and viewport (map
// coordinates, inside `rect`), dot-filled by `rows`: no outline pixel where
// the column offset is at most g or the row offset at most f.
void draw_mark_ellipse(const MapRect& rect, const RowPatterns& rows, int x, int y, int rx, int ry,
                       int g, int f);

}  // namespace kestra
