// The distance circle and the labelled ellipses the ground-motion estimates
// are drawn with.
#pragma once

#include <string_view>

#include "core/quake.h"

namespace kestra {

// Returns the previous radius (in the current distance unit).
double set_circle_radius(double radius);
double circle_radius();
// False when there is no quake or its position is out of range.
bool show_circle(const QuakeRecord* quake);
// An ellipse of single pixels around (x, y) (map coordinates), labelled.
void draw_labelled_ellipse(int x, int y, int rx, int ry, std::string_view text, int colour);

}  // namespace kestra
