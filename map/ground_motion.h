// Ground-motion estimates around the selected quake: the distance out to
// which a peak acceleration, a peak velocity or a Modified Mercalli
// intensity is expected, drawn as labelled rings on the map.
#pragma once

#include "core/quake.h"

namespace kestra {

// The levels the Tools menu draws (the options dialog sets them).
void set_acceleration_level(double g);
double acceleration_level();
void set_velocity_level(double cm_per_s);
double velocity_level();
void set_intensity_level(int level);
int intensity_level();

// Draw the estimate around the quake; false when it gives none (the menu
// then signals the user).
bool show_acceleration(const QuakeRecord* quake);
bool show_velocity(const QuakeRecord* quake);
bool show_intensity(const QuakeRecord* quake);

}  // namespace kestra
