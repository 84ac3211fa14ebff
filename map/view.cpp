/*
 * Turns a latitude band, a central meridian and a pixel rectangle into a linear transform, then
 * applies it to points. set_view checks the input and computes the scales and offsets, taking its
 * east-west correction from weighted_mean_cosine; the point transforms and kilometre scales just
 * read the result. A view's pixel_aspect must therefore be set before set_view, and set_view must
 * have succeeded before the view is drawn through.
 */
#include "map/view.h"

#include <algorithm>
#include <cmath>

namespace kestra {

namespace {

constexpr double kDegreesPerKm = 0.008993209867545558;
// The closed form of the weighted mean cosine uses these two constants
// (pi^2/4 + 2 and pi^2/4).
constexpr double kA = 4.4674011;
constexpr double kB = 2.4674011;
// One lower limit for several quantities: the band in degrees, the integral of the weight, the
// mean cosine and the longitude span.
constexpr double kThin = 1e-7;
constexpr double kFar = 1073741824.0;  // 2^30: off every screen, safe to add to

bool store_finite(double& slot, double value) {
    if (!std::isfinite(value)) return false;
    slot = value;
    return true;
}

// The limits come before the cast because converting a double outside the int range is undefined
// in C++.
int pixel(double v) {
    if (!(v > -kFar)) return static_cast<int>(-kFar);  // NaN too
    if (v > kFar) return static_cast<int>(kFar);
    return static_cast<int>(v);  // truncation toward zero
}

// One turn is enough to carry -175 to 185 for a view of 170 to 190; the result may still lie
// outside the view.
double wrap_into_view(const MapView& view, double longitude) {
    if (longitude > view.east) return longitude - 360.0;
    if (longitude < view.west) return longitude + 360.0;
    return longitude;
}

}  // namespace

bool set_aspect_factor(MapViewSettings& s, double value) {
    // The negated range also refuses NaN, which fails both comparisons.
    if (!(value > 0.0 && value <= 100.0)) return false;
    s.aspect_factor = value;
    return true;
}

bool set_configured_top(MapViewSettings& s, double degrees) {
    return store_finite(s.configured_top, degrees);
}
bool set_configured_bottom(MapViewSettings& s, double degrees) {
    return store_finite(s.configured_bottom, degrees);
}
bool set_configured_central_meridian(MapViewSettings& s, double degrees) {
    return store_finite(s.configured_central_meridian, degrees);
}

MapRect map_rect_from_corners(int left, int top, int right, int bottom) {
    MapRect r;
    r.left = static_cast<int16_t>(left);
    r.top = static_cast<int16_t>(top);
    r.right = static_cast<int16_t>(right);
    r.bottom = static_cast<int16_t>(bottom);
    r.width = static_cast<int16_t>(right - left);
    r.height = static_cast<int16_t>(bottom - top);
    return r;
}

MapRect map_rect_for(int columns, int rows, int cell_width, int cell_height, bool menu_bar_shown) {
    MapRect r;
    r.left = 6;
    r.top = static_cast<int16_t>(menu_bar_shown ? 2 * (cell_height + 1) : cell_height + 2);
    r.bottom = static_cast<int16_t>(static_cast<int>(((rows - 3) - 1.25) * cell_height) - 1);
    r.right = static_cast<int16_t>(static_cast<int>(((columns - 15) - 1.5) * cell_width) - 3);
    r.width = static_cast<int16_t>(r.right - 6);
    r.height = static_cast<int16_t>(r.bottom - r.top);
    return r;
}

double weighted_mean_cosine(double top, double bottom) {
    const double t = std::clamp(top, -90.0, 90.0);
    const double b = std::clamp(bottom, -90.0, 90.0);
    // Also catches swapped edges, and a band wholly beyond a pole, whose two edges clamp to the
    // same value.
    if (b > t - kThin) return 0.0;
    const double pt = t * kRadiansPerDegree, pb = b * kRadiansPerDegree;
    // Integral of the weight over the band; n below is the integral of weight times cosine.
    const double d = pt * (pt * pt * (-1.0 / 3.0) + kB) - pb * (pb * pb * (-1.0 / 3.0) + kB);
    if (!(d >= kThin)) return 0.0;
    const double n = 2.0 * (pb * std::cos(pb) - pt * std::cos(pt)) - (kA - pb * pb) * std::sin(pb) +
                     (kA - pt * pt) * std::sin(pt);
    return n / d;
}

bool set_view(MapView& v, const MapRect& rect, double top, double bottom, double c) {
    if (!std::isfinite(top) || !std::isfinite(bottom) || !std::isfinite(c)) return false;
    if (rect.right == rect.left || rect.bottom == rect.top) return false;
    const double span = top - bottom;
    if (span < kThin) return false;
    const double k = weighted_mean_cosine(top, bottom);
    if (!(k >= kThin)) return false;
    const double w = rect.width, h = rect.height;
    // With w 600, h 400, span 4, k 0.8 and pixel_aspect 1, l is 7.5 degrees, giving 80 pixels per
    // degree east-west against 100 north-south.
    const double l = w * span / (h * k * v.pixel_aspect);
    // Whole turns first, so a far-off value does not loop for ever (fmod is
    // exact, and leaves what the loops below would leave).
    if (std::fabs(c) > 720.0) c = std::fmod(c, 360.0);
    while (c < -180.0) c += 360.0;
    while (c > 180.0) c -= 360.0;
    // Last check before the first store; a zero pixel_aspect ends here, as l is then infinite.
    if (!(l > kThin) || !std::isfinite(l)) return false;
    v.top = top;
    v.bottom = bottom;
    v.west = c - 0.5 * l;
    v.east = c + 0.5 * l;
    v.longitude_span = l;
    v.x_scale = w / l;
    v.y_scale = h / (-span);
    // The added 0.5 puts the west edge at 0.5, which truncates to pixel 0.
    v.x_offset = 0.5 - v.x_scale * v.west;
    v.y_offset = 0.5 - v.y_scale * top;
    v.valid = true;
    return true;
}

Point to_screen(const MapView& view, double latitude, double longitude) {
    return {pixel(longitude * view.x_scale + view.x_offset),
            pixel(latitude * view.y_scale + view.y_offset)};
}

MapView turned_view(const MapView& view, int turns) {
    MapView v = view;
    const double degrees = 360.0 * turns;
    v.west += degrees;
    v.east += degrees;
    // Keeps the shifted west edge on pixel 0.
    v.x_offset -= degrees * v.x_scale;
    return v;
}

Point to_screen_wrapped(const MapView& view, double latitude, double longitude) {
    return to_screen(view, latitude, wrap_into_view(view, longitude));
}

bool point_on_map(const MapRect& rect, Point p) {
    // Both ends count, since the east and bottom edges map to width and height themselves.
    return p.x >= 0 && p.x <= rect.width && p.y >= 0 && p.y <= rect.height;
}

double pixels_per_km_x(const MapView& view, double latitude) {
    // Stopping at 89 degrees keeps the cosine, a divisor below, away from zero at the poles.
    const double phi = std::clamp(latitude, -89.0, 89.0) * kRadiansPerDegree;
    return view.x_scale / (std::cos(phi) * kKmPerDegree);
}

double pixels_per_km_y(const MapView& view) {
    // y_scale is negative because y grows southward, hence the absolute value.
    return std::fabs(view.y_scale * kDegreesPerKm);
}

}  // namespace kestra
