// Graticule, legend and scale: whether the graticule is shown, its spacing,
// and the distance unit that the scale bar, the circle label and the place
// descriptions use.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

enum DistanceUnit : int16_t { kUnitKm = 0, kUnitMeters = 1, kUnitMiles = 2, kUnitFeet = 3 };

struct GraticuleSettings {
    bool shown = false;
    double interval = 1.0;  // degrees between lines
    int16_t distance_unit = kUnitMiles;
};

GraticuleSettings& graticule_settings();
void reset_graticule_settings();

void set_graticule_shown(bool on);
bool graticule_shown();
// The absolute value rounded to whole minutes; a spacing below 0.001 (or a
// value that is not a finite number) turns the graticule off instead and
// leaves the interval as it was.
void set_graticule_interval(double degrees);
double graticule_interval();

// Stores a unit index 0-3 and returns the previous index; any other index
// changes nothing.
int set_distance_unit(int index);
// Copies the current unit's name ("km", "meters", "miles", "feet") into
// `name` when one is given, and returns the index.
int distance_unit_name(std::string* name);

}  // namespace kestra
