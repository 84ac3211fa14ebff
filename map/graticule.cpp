#include "map/graticule.h"

#include <cmath>

namespace kestra {

namespace {
GraticuleSettings g_settings;
constexpr const char* kUnitNames[4] = {"km", "meters", "miles", "feet"};
}  // namespace

GraticuleSettings& graticule_settings() {
    return g_settings;
}
void reset_graticule_settings() {
    g_settings = GraticuleSettings{};
}

void set_graticule_shown(bool on) {
    g_settings.shown = on;
}
bool graticule_shown() {
    return g_settings.shown;
}

void set_graticule_interval(double degrees) {
    double minutes = std::trunc(std::fabs(degrees) * 60.0 + 0.5);
    double interval = minutes * (1.0 / 60.0);
    if (!std::isfinite(interval) || interval < 0.001) {
        g_settings.shown = false;
        return;
    }
    g_settings.interval = interval;
}
double graticule_interval() {
    return g_settings.interval;
}

int set_distance_unit(int index) {
    int previous = g_settings.distance_unit;
    if (index >= 0 && index <= 3) g_settings.distance_unit = static_cast<int16_t>(index);
    return previous;
}

int distance_unit_name(std::string* name) {
    int index = g_settings.distance_unit;
    if (name) *name = kUnitNames[index];
    return index;
}

}  // namespace kestra
