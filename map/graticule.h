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

struct MapContext;

void set_graticule_shown(GraticuleSettings& s, bool on);
// The absolute value rounded to whole minutes; a spacing below 0.001 (or a
// value that is not a finite number) turns the graticule off instead and
// leaves the interval as it was.
void set_graticule_interval(GraticuleSettings& s, double degrees);

// Stores a unit index 0-3 and returns the previous index; any other index
// changes nothing.
int set_distance_unit(GraticuleSettings& s, int index);
// Copies the current unit's name ("km", "meters", "miles", "feet") into
// `name` when one is given, and returns the index.
int distance_unit_name(const GraticuleSettings& s, std::string* name);

// The label of a graticule line at `degrees`: the whole degrees ("%2d", the
// value first brought into -180..180) and the degree sign (code page 437),
// and with `minutes` the minutes ("%02d'").
std::string graticule_label(double degrees, bool minutes);
// The dotted lines of latitude and longitude (exclusive-or, colour 15) with
// their labels in the map font, when the graticule is shown; map clipping
// is on.
void draw_graticule(MapContext& map);

// The scale bar's figures for the current view and unit: a round length
// (1, 2, 4 or 5 times a power of ten) near two ninths of the map's width,
// in km or miles, or in meters or feet when that is under one.
struct ScaleBarFigures {
    int32_t length = 1;  // in the unit
    int unit = kUnitMiles;
    int pixels = 0;    // the bar's length
    std::string text;  // "%ld %s"
};
ScaleBarFigures scale_bar_figures(const MapContext& map);
// The scale text (cells, exclusive-or, colour 10) and the bar in the lower
// left of the map; map clipping is on.
void draw_scale_bar(MapContext& map);

}  // namespace kestra
