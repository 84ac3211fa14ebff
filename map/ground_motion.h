// Ground-motion estimates around the selected quake: the distance out to
// which a peak acceleration, a peak velocity or a Modified Mercalli
// intensity is expected, drawn as labelled rings on the map.
//
// Acceleration and velocity follow log10 Y = C - log10 r - a r with
// r = sqrt(d^2 + h^2) (d the epicentral distance in km), solved for d; the
// intensity is the radius of the circle whose area (km^2) is shaken at that
// intensity or more, a straight line in the magnitude.
#pragma once

#include <optional>

#include "core/quake.h"

namespace kestra {

struct MapContext;

// The smallest acceleration or velocity level kept (the levels' floor).
constexpr double kLevelFloor = 2.220446049250313e-16;

// The three levels the Tools menu draws, set in the options dialog and kept
// for the run.
struct GroundMotionLevels {
    double acceleration = 0.1;  // g
    double velocity = 5.0;      // cm/sec
    int16_t intensity = 8;      // Modified Mercalli
};

// A level below the floor is stored as the floor; a value that is not a
// number is refused and the level stays.
void set_acceleration_level(GroundMotionLevels& levels, double g);
void set_velocity_level(GroundMotionLevels& levels, double cm_per_s);
// 1-4 are stored as 1, 5-8 as given, 9-12 as 8; returns the previous level,
// or 0 when it refuses any other value (the level then stays).
int set_intensity_level(GroundMotionLevels& levels, int level);

// The r with log10(r) + a r = c: 4.0 when c < 0.6123; otherwise a damped
// fixed-point iteration that stops when its step is at most
// kSolveTolerance of r.  Should it not settle within kSolveIterationLimit
// steps, the root is found by bisection instead.  The attenuation a is not
// negative (below the change-over a = 0 gives 10^c); a negative or
// non-finite a gives 4.0.
constexpr double kSolveTolerance = 2.384185791015625e-7;
constexpr int kSolveIterationLimit = 400;
// How a solve went: the fixed-point steps it took, and whether it finished
// by bisection.
struct SolveTrace {
    int iterations = 0;
    bool bisected = false;
};
double solve_distance(double c, double a, SolveTrace* trace = nullptr);

// Epicentral distance in km at which the level is expected for a magnitude
// in tenths; no estimate outside magnitudes 2.0-8.0.  0 when the level is
// reached only at the hypocentre or not at all.
std::optional<double> acceleration_distance(int tenths, double g);
std::optional<double> velocity_distance(int tenths, double cm_per_s);
// Radius in km of the area shaken at intensity `level` or more; 0 (no
// estimate) outside magnitudes 3.0-8.0, for an intensity without a line, or
// when the area is below 10^-2 km^2.
double intensity_radius(int level, int tenths);

// Draw the estimate around the quake in the configured colour; false when it
// gives none (no quake, a ground-motion datum point, a magnitude out of
// range, no intensity radius): the menu then signals the user.
// The pointer at the selected quake (none: nullptr) is put back after it.
bool show_acceleration(MapContext& map, const QuakeRecord* quake, const QuakeRecord* selected);
bool show_velocity(MapContext& map, const QuakeRecord* quake, const QuakeRecord* selected);
bool show_intensity(MapContext& map, const QuakeRecord* quake, const QuakeRecord* selected);

}  // namespace kestra
