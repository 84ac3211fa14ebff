#include "map/view.h"

#include <algorithm>
#include <cmath>

#include "map/kit.h"
#include "platform/screen.h"

namespace kestra {

namespace {

constexpr double kDegreesPerKm = 0.008993209867545558;
// The closed form of the weighted mean cosine uses these two constants
// (pi^2/4 + 2 and pi^2/4).
constexpr double kA = 4.4674011;
constexpr double kB = 2.4674011;
constexpr double kThin = 1e-7;
constexpr double kFar = 1073741824.0;  // 2^30: off every screen, safe to add to

struct ViewState {
    MapViewSettings settings;
    MapRect rect;
    MapView view;
};
ViewState g;

bool store_finite(double& slot, double value) {
    if (!std::isfinite(value)) return false;
    slot = value;
    return true;
}

int pixel(double v) {
    if (!(v > -kFar)) return static_cast<int>(-kFar);  // NaN too
    if (v > kFar) return static_cast<int>(kFar);
    return static_cast<int>(v);  // truncation toward zero
}

double wrap_into_view(double longitude) {
    if (longitude > g.view.east) return longitude - 360.0;
    if (longitude < g.view.west) return longitude + 360.0;
    return longitude;
}

}  // namespace

MapViewSettings& map_view_settings() {
    return g.settings;
}
void reset_map_view_settings() {
    g.settings = MapViewSettings{};
}

bool set_aspect_factor(double value) {
    if (!(value > 0.0 && value <= 100.0)) return false;
    g.settings.aspect_factor = value;
    return true;
}
double aspect_factor() {
    return g.settings.aspect_factor;
}

bool set_configured_top(double degrees) {
    return store_finite(g.settings.configured_top, degrees);
}
bool set_configured_bottom(double degrees) {
    return store_finite(g.settings.configured_bottom, degrees);
}
bool set_configured_central_meridian(double degrees) {
    return store_finite(g.settings.configured_central_meridian, degrees);
}

MapView& map_view() {
    return g.view;
}
const MapRect& map_rect() {
    return g.rect;
}

void set_map_rect(int left, int top, int right, int bottom) {
    g.rect.left = static_cast<int16_t>(left);
    g.rect.top = static_cast<int16_t>(top);
    g.rect.right = static_cast<int16_t>(right);
    g.rect.bottom = static_cast<int16_t>(bottom);
    g.rect.width = static_cast<int16_t>(right - left);
    g.rect.height = static_cast<int16_t>(bottom - top);
}

void set_pixel_aspect(double pixel_aspect) {
    g.view.pixel_aspect = pixel_aspect;
}

void reset_map_view() {
    g.rect = MapRect{};
    g.view = MapView{};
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
    if (b > t - kThin) return 0.0;
    const double pt = t * kRadiansPerDegree, pb = b * kRadiansPerDegree;
    const double d = pt * (pt * pt * (-1.0 / 3.0) + kB) - pb * (pb * pb * (-1.0 / 3.0) + kB);
    if (!(d >= kThin)) return 0.0;
    const double n = 2.0 * (pb * std::cos(pb) - pt * std::cos(pt)) - (kA - pb * pb) * std::sin(pb) +
                     (kA - pt * pt) * std::sin(pt);
    return n / d;
}

bool set_view(double top, double bottom, double c) {
    if (!std::isfinite(top) || !std::isfinite(bottom) || !std::isfinite(c)) return false;
    if (g.rect.right == g.rect.left || g.rect.bottom == g.rect.top) return false;
    const double span = top - bottom;
    if (span < kThin) return false;
    const double k = weighted_mean_cosine(top, bottom);
    if (!(k >= kThin)) return false;
    const double w = g.rect.width, h = g.rect.height;
    const double l = w * span / (h * k * g.view.pixel_aspect);
    // Whole turns first, so a far-off value does not loop for ever (fmod is
    // exact, and leaves what the loops below would leave).
    if (std::fabs(c) > 720.0) c = std::fmod(c, 360.0);
    while (c < -180.0) c += 360.0;
    while (c > 180.0) c -= 360.0;
    if (!(l > kThin) || !std::isfinite(l)) return false;
    MapView& v = g.view;
    v.top = top;
    v.bottom = bottom;
    v.west = c - 0.5 * l;
    v.east = c + 0.5 * l;
    v.longitude_span = l;
    v.x_scale = w / l;
    v.y_scale = h / (-span);
    v.x_offset = 0.5 - v.x_scale * v.west;
    v.y_offset = 0.5 - v.y_scale * top;
    v.valid = true;
    return true;
}

Point to_screen(const MapView& view, double latitude, double longitude) {
    return {pixel(longitude * view.x_scale + view.x_offset),
            pixel(latitude * view.y_scale + view.y_offset)};
}

Point to_screen(double latitude, double longitude) {
    return to_screen(g.view, latitude, longitude);
}

MapView turned_view(const MapView& view, int turns) {
    MapView v = view;
    const double degrees = 360.0 * turns;
    v.west += degrees;
    v.east += degrees;
    v.x_offset -= degrees * v.x_scale;
    return v;
}

Point to_screen_wrapped(double latitude, double longitude) {
    return to_screen(latitude, wrap_into_view(longitude));
}

bool point_on_map(Point p) {
    return p.x >= 0 && p.x <= g.rect.width && p.y >= 0 && p.y <= g.rect.height;
}

double pixels_per_km_x(double latitude) {
    const double phi = std::clamp(latitude, -89.0, 89.0) * kRadiansPerDegree;
    return g.view.x_scale / (std::cos(phi) * kKmPerDegree);
}

double pixels_per_km_y() {
    return std::fabs(g.view.y_scale * kDegreesPerKm);
}

MapGeometry map_geometry() {
    return {g.rect.left, g.rect.top, g.rect.width, g.rect.height};
}

void clip_to_map() {
    const MapRect& r = g.rect;
    screen_painter().set_viewport(r.left, r.top, r.right, r.bottom);
    kit_origin(r.left, r.top);
    kit_clip_region(r.left, r.top, r.right, r.bottom);
    text_clip(r.left, r.top, r.right, r.bottom);
}

void clip_to_screen() {
    screen_painter().reset_viewport();
    kit_origin(0, 0);
    kit_reset_clip();
    const Surface& s = screen_surface();
    text_clip(0, 0, s.width - 1, s.height - 1);
}

}  // namespace kestra
