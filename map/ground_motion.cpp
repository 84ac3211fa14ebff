#include "map/ground_motion.h"

namespace kestra {

namespace {
struct GroundMotionSettings {
    double acceleration = 0.1;
    double velocity = 10.0;
    int intensity = 6;
};
GroundMotionSettings g_settings;
}  // namespace

// Placeholders until the estimates land.
void set_acceleration_level(double g) {
    g_settings.acceleration = g;
}
double acceleration_level() {
    return g_settings.acceleration;
}
void set_velocity_level(double cm_per_s) {
    g_settings.velocity = cm_per_s;
}
double velocity_level() {
    return g_settings.velocity;
}
void set_intensity_level(int level) {
    g_settings.intensity = level;
}
int intensity_level() {
    return g_settings.intensity;
}
bool show_acceleration(const QuakeRecord*) {
    return false;
}
bool show_velocity(const QuakeRecord*) {
    return false;
}
bool show_intensity(const QuakeRecord*) {
    return false;
}

}  // namespace kestra
