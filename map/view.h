// The map view: the configured view the Restore command returns to, the
// screen aspect factor, the map rectangle and the projection that turns
// latitude and longitude into pixels inside it.
//
// The projection is equirectangular: y follows latitude linearly, and the
// east-west scale is corrected by a weighted mean of the cosine of latitude
// over the band shown (weight pi^2/4 - phi^2) and by the screen's pixel
// aspect.  Map coordinates are relative to the map rectangle's top-left
// corner; a point is visible when 0 <= x <= W and 0 <= y <= H.
#pragma once

#include <cstdint>

#include "platform/painter.h"

namespace kestra {

// Degrees and radians, and the kilometres of one degree of a great circle,
// as the projection, the scale bar and the place distances all use them.
constexpr double kRadiansPerDegree = 0.0174532925199433;
constexpr double kDegreesPerRadian = 57.29577951308231;
constexpr double kKmPerDegree = 111.1950032;

struct MapViewSettings {
    double configured_top = 36.66666667;          // degrees, north positive
    double configured_bottom = 32.33333333;       // degrees
    double configured_central_meridian = -118.5;  // degrees, east positive
    double aspect_factor = 0.75;                  // screen aspect factor
};

// Accepts 0 < value <= 100 and stores it; false otherwise.
bool set_aspect_factor(MapViewSettings& s, double value);

// The configured view's edges.  Any finite value is taken as given (the view
// is checked when it is installed); a value that is not a finite number is
// refused (false) and changes nothing.
bool set_configured_top(MapViewSettings& s, double degrees);
bool set_configured_bottom(MapViewSettings& s, double degrees);
bool set_configured_central_meridian(MapViewSettings& s, double degrees);

// The map rectangle in screen pixels; width = right - left, height = bottom - top.
struct MapRect {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    int16_t width = 0, height = 0;
};
// A rectangle from its corners; the width and height are derived from them.
MapRect map_rect_from_corners(int left, int top, int right, int bottom);

// The current view.
struct MapView {
    double pixel_aspect = 1.0;   // screen width / height x aspect factor
    double top = 0, bottom = 0;  // latitudes of the edges, as given (not clamped)
    double west = 0, east = 0;   // longitudes of the left and right edges
    double longitude_span = 0;
    double x_scale = 0, x_offset = 0;  // x = trunc(lon * x_scale + x_offset)
    double y_scale = 0, y_offset = 0;  // y = trunc(lat * y_scale + y_offset), y_scale < 0
    bool valid = false;
    int16_t zoom_level = 0;  // -2 .. 6; 0 after start-up and Restore
};

// The map rectangle for a screen of C columns and R rows of cw x ch cells.
MapRect map_rect_for(int columns, int rows, int cell_width, int cell_height, bool menu_bar_shown);

// Validates and installs a view on the rectangle; on failure nothing of the
// view changes.
bool set_view(MapView& view, const MapRect& rect, double top, double bottom,
              double central_meridian);
// The weighted mean cosine of latitude over the band [bottom, top] (degrees,
// clamped to +-90), or 0 when the band is too thin.
double weighted_mean_cosine(double top, double bottom);

// The plain transform (no longitude wrap).  Values beyond the int range (or
// not numbers) are limited to +-2^30, which is far off any screen.
Point to_screen(const MapView& view, double latitude, double longitude);
// The longitude is first brought into the view by one turn when it lies
// beyond an edge.
Point to_screen_wrapped(const MapView& view, double latitude, double longitude);
// The view as seen `turns` whole turns of longitude further east: its edges
// move by 360 degrees a turn and its transform with them, so that the data
// of -180 ... 180 degrees is drawn one turn west (or east, for a negative
// count) of where the plain view draws it.  A map across the 180 degree
// meridian is drawn by drawing its data through the view and a turned one.
MapView turned_view(const MapView& view, int turns);
bool point_on_map(const MapRect& rect, Point p);

// The scale for circles and ground-motion displays.
double pixels_per_km_x(const MapView& view, double latitude);
double pixels_per_km_y(const MapView& view);

}  // namespace kestra
