#include "map/view.h"

#include <cmath>

namespace kestra {

namespace {
MapViewSettings g_settings;

bool store_finite(double& slot, double value) {
    if (!std::isfinite(value)) return false;
    slot = value;
    return true;
}
}  // namespace

MapViewSettings& map_view_settings() {
    return g_settings;
}
void reset_map_view_settings() {
    g_settings = MapViewSettings{};
}

bool set_aspect_factor(double value) {
    if (!(value > 0.0 && value <= 100.0)) return false;
    g_settings.aspect_factor = value;
    return true;
}
double aspect_factor() {
    return g_settings.aspect_factor;
}

bool set_configured_top(double degrees) {
    return store_finite(g_settings.configured_top, degrees);
}
bool set_configured_bottom(double degrees) {
    return store_finite(g_settings.configured_bottom, degrees);
}
bool set_configured_central_meridian(double degrees) {
    return store_finite(g_settings.configured_central_meridian, degrees);
}

}  // namespace kestra
