#include "map/places.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/fields.h"
#include "map/graticule.h"
#include "map/map.h"
#include "map/view.h"
#include "platform/read_only_file.h"

namespace kestra {

namespace {

constexpr int kLineRoom = 127;  // a line of at most 126 characters and its terminator
constexpr size_t kDescriptionMax = 127;

const char* const kCompass[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                  "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};

// Longitude and latitude of a place line.
bool parse_place_position(const char* line, double& longitude, double& latitude) {
    const char* cursor = line;
    if (read_real_word(line, longitude, &cursor) == 0) return false;
    if (*cursor == '\0') return false;  // nothing to skip to a second number
    const char* second = cursor + 1;
    if (read_real_word(second, latitude, &cursor) == 0) return false;
    return longitude >= -180.0 && longitude <= 180.0 && latitude >= -90.0 && latitude <= 90.0;
}

bool is_field_blank(char c) {
    return c == ' ' || c == '\t';
}
bool ends_field(char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == ',' || c == ';';
}

// The name after the seven leading fields, to the end of the line.
std::string place_name(const char* line) {
    const char* p = line;
    for (int field = 0; field < 7; ++field) {
        while (is_field_blank(*p)) ++p;
        while (!ends_field(*p)) ++p;
        while (is_field_blank(*p)) ++p;
        if (*p == ',' || *p == ';') ++p;
    }
    while (is_field_blank(*p)) ++p;
    const char* end = p;
    while (*end != '\0' && *end != '\n') ++end;
    // A DOS text file's line ends in CR LF.
    if (end > p && end[-1] == '\r') --end;
    return std::string(p, end);
}

}  // namespace

std::optional<std::string> set_place_file(MapContext& map, const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    map.place_file = path;
    return map.place_file;
}

double great_circle_distance_m(double lat1, double lon1, double lat2, double lon2) {
    double phi1 = lat1 * kRadiansPerDegree, phi2 = lat2 * kRadiansPerDegree;
    double dl = (lon2 - lon1) * kRadiansPerDegree;
    double dphi = phi2 - phi1;
    double sl = std::sin(dl * 0.5), sp = std::sin(dphi * 0.5);
    double h = sl * sl * std::cos(phi1) * std::cos(phi2) + sp * sp;
    if (h > 1.0) h = 1.0;
    return 2.0 * std::asin(std::sqrt(h)) * kEarthRadiusM;
}

double initial_bearing_deg(double lat_from, double lon_from, double lat_to, double lon_to) {
    double pp = lat_from * kRadiansPerDegree, pq = lat_to * kRadiansPerDegree;
    double dl = (lon_to - lon_from) * kRadiansPerDegree;
    double y = std::sin(dl) * std::cos(pq);
    double x = std::sin(pq) * std::cos(pp) - std::cos(dl) * std::cos(pq) * std::sin(pp);
    if (y == 0.0 && x == 0.0) return 0.0;
    return std::atan2(y, x) * kDegreesPerRadian;
}

bool nearest_place(const std::string& place_file, double latitude, double longitude,
                   double& distance_m, double& azimuth_deg, std::string& name) {
    name.clear();
    if (!(latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0)) {
        return false;
    }
    std::FILE* f = open_regular_file(place_file);
    if (!f) return false;

    double best = kHalfCircumferenceM;
    double best_lat = 0.0, best_lon = 0.0;
    long best_pos = -1;
    char line[kLineRoom + 1];
    for (;;) {
        long pos = std::ftell(f);
        if (!std::fgets(line, kLineRoom, f)) break;
        double lon = 0.0, lat = 0.0;
        if (!parse_place_position(line, lon, lat)) continue;
        double d = great_circle_distance_m(latitude, longitude, lat, lon);
        if (d < best) {
            best = d;
            best_lat = lat;
            best_lon = lon;
            best_pos = pos;
        }
    }
    if (best_pos < 0) {
        std::fclose(f);
        return false;
    }
    bool ok = std::fseek(f, best_pos, SEEK_SET) == 0 && std::fgets(line, kLineRoom + 1, f);
    std::fclose(f);
    if (!ok) return false;
    distance_m = best;
    azimuth_deg = initial_bearing_deg(best_lat, best_lon, latitude, longitude);
    name = place_name(line);
    return true;
}

const char* compass_name(double azimuth) {
    if (!std::isfinite(azimuth)) return kCompass[0];
    while (azimuth < 0.0) azimuth += 360.0;
    while (azimuth >= 360.0) azimuth -= 360.0;
    int sector = static_cast<int>((azimuth + 11.25) * 0.044444444444444446) % 16;
    return kCompass[sector];
}

double distance_in_unit(double metres, int distance_unit, const char** unit_name) {
    const char* unit = "km";
    double value = metres * 0.001;  // km, and meters given as km
    switch (distance_unit) {
        case kUnitMiles:
            value = metres * 0.000621371192237334;
            unit = "miles";
            break;
        case kUnitFeet:
            value = metres * 3.280839895013123;
            unit = "feet";
            break;
        default:
            break;
    }
    if (unit_name) *unit_name = unit;
    return value;
}

std::string describe_location(const std::string& place_file, double latitude, double longitude,
                              int distance_unit) {
    double distance = 0.0, azimuth = 0.0;
    std::string name;
    if (!nearest_place(place_file, latitude, longitude, distance, azimuth, name))
        return std::string();
    const char* unit = nullptr;
    distance = distance_in_unit(distance, distance_unit, &unit);
    char text[kDescriptionMax + 1];
    std::snprintf(text, sizeof text, "%1.0f %s %s of %s", distance, unit, compass_name(azimuth),
                  name.c_str());
    return text;
}

int describe_location(const std::string& place_file, double latitude, double longitude,
                      int distance_unit, char* out, size_t room) {
    if (!out || room == 0) return 0;
    std::string text = describe_location(place_file, latitude, longitude, distance_unit);
    size_t n = std::min(text.size(), room - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

std::string describe_location(const MapContext& map, double latitude, double longitude) {
    return describe_location(map.place_file, latitude, longitude, map.graticule.distance_unit);
}

int describe_location(const MapContext& map, double latitude, double longitude, char* out,
                      size_t room) {
    return describe_location(map.place_file, latitude, longitude, map.graticule.distance_unit, out,
                             room);
}

int ReferencePlaces::describe_location(double latitude, double longitude, char* out,
                                       size_t room) const {
    return kestra::describe_location(map_, latitude, longitude, out, room);
}

}  // namespace kestra
