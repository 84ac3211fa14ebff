// Reference places: the nearest place of the reference-place file names the
// location of each new quake ("12 miles NNE of Someplace").
//
// Place file, one place per line of at most 126 characters:
//   longitude  latitude  five further fields  name to the end of the line
// The two numbers are decimal degrees (east and north positive); exactly
// one character separates them.  Fields are runs of characters other than
// blank, tab, "," and ";", each followed by an optional "," or ";".  Lines
// whose numbers do not read or lie outside [-180, 180] and [-90, 90] are
// ignored.  The file is looked for and read afresh for every look-up, so an
// edit, or a file put in place, counts from the next quake on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/place_describer.h"
#include "map/graticule.h"

namespace kestra {

struct MapContext;

// The map's place file ("POINTS.DAT" by default) is replaced only when the
// named file exists; returns the stored name, or nothing when the file does
// not exist.
std::optional<std::string> set_place_file(MapContext& map, const std::string& path);

constexpr double kEarthRadiusM = 6371008.7714;
constexpr double kHalfCircumferenceM = 20015114.352186374;

// Great-circle distance in metres (haversine on the sphere above) between
// two points in degrees.
double great_circle_distance_m(double lat1, double lon1, double lat2, double lon2);
// Initial bearing at (lat_from, lon_from) towards (lat_to, lon_to), in
// degrees -180 ... 180; 0 when the two points coincide.
double initial_bearing_deg(double lat_from, double lon_from, double lat_to, double lon_to);

// The place of the file nearest to the point: distance in metres, azimuth
// from the place to the point (-180 ... 180) and the place's name.  False
// (with an empty name) when the point is outside the coordinate ranges, the
// file cannot be read or holds no usable line.
bool nearest_place(const std::string& place_file, double latitude, double longitude,
                   double& distance_m, double& azimuth_deg, std::string& name);

// A distance in metres in a distance unit, with the unit's name in the
// place descriptions ("km", "miles", "feet"; meters are given as km).
double distance_in_unit(double metres, int distance_unit, const char** unit_name);

// The compass name of an azimuth in degrees, 16 sectors from "N" clockwise.
const char* compass_name(double azimuth_deg);

// "%1.0f %s %s of %s": distance in the unit, the unit's name, the compass
// name and the place name, at most 127 characters; empty when no place is
// found.  Meters are given as "km".
std::string describe_location(const std::string& place_file, double latitude, double longitude,
                              int distance_unit);
// The same into out[room]; returns the length written.
int describe_location(const std::string& place_file, double latitude, double longitude,
                      int distance_unit, char* out, size_t room);
// Both with the map's place file, in its current distance unit.
std::string describe_location(const MapContext& map, double latitude, double longitude);
int describe_location(const MapContext& map, double latitude, double longitude, char* out,
                      size_t room);

// The map's place file names new quakes, in its current unit.
class ReferencePlaces final : public PlaceDescriber {
  public:
    explicit ReferencePlaces(const MapContext& map) : map_(map) {}
    int describe_location(double latitude, double longitude, char* out, size_t room) const override;

  private:
    const MapContext& map_;
};

}  // namespace kestra
