#include "map/circles.h"

namespace kestra {

namespace {
double g_radius = 100.0;
}

// Placeholders until the rings land.
double set_circle_radius(double radius) {
    double previous = g_radius;
    g_radius = radius;
    return previous;
}
double circle_radius() {
    return g_radius;
}
bool show_circle(const QuakeRecord*) {
    return false;
}
void draw_labelled_ellipse(int, int, int, int, std::string_view, int) {}

}  // namespace kestra
