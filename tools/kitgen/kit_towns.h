// The towns of a map kit, from a GeoNames table of places (the layout of
// GeoNames' cities files: geoname id, name, ASCII name, alternate names,
// latitude, longitude, feature class and code, country, other countries,
// four administrative codes, population, elevation, terrain height, time
// zone, date of change; tab-separated, UTF-8).
//
// Names are written in code page 437 as the monitor shows them: a letter
// whose mark the code page lacks loses it (core/text_code), and a name that
// still has a character the code page lacks is written in its ASCII form.
//
// The reference places are every town above a population floor, the floor
// chosen so that the place file stays small enough to be read at every new
// quake; the marked towns are the largest in the view whose mark and label
// fit on the monitor's map without touching another's (or the towns asked
// for by name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kitgen/kit_land.h"
#include "tools/kitgen/kit_view.h"

namespace kestra::kitgen {

struct Town {
    double lon = 0, lat = 0;  // lon within the kit's data box (may lie beyond +-180)
    int64_t population = 0;
    std::string name, ascii, alternates;  // UTF-8; alternates comma-separated
    std::string feature, country, admin1, admin2;
};

// One line of a GeoNames table; false when it is not one (too few fields,
// no position).
bool read_geonames_line(std::string_view line, Town& town);

// The towns of the table inside the box (a longitude is moved by a turn
// when that brings it inside); places that no longer exist (historical,
// abandoned, destroyed) are left out, and so are comment lines ("#").
std::vector<Town> read_towns(std::istream& in, const GeoBox& box);

// The name in code page 437, as the map and the place file show it.
std::string display_name(const Town& town);
// UTF-8 text folded for comparing: letters without marks, in lower case.
std::string match_key(std::string_view utf8);

// The smallest population floor (none, 1,000, 2,000, 5,000, 10,000, ...) that
// leaves at most `max_places` towns.
int64_t population_floor(const std::vector<Town>& towns, size_t max_places);

// A marked town: its name on the map and the side of its label.
struct Mark {
    size_t town = 0;
    std::string label;  // code page 437
    bool label_left = false;
};

// A town asked for by name: "Name", or "Name<" / "Name>" for its label on
// the left / right of the mark.
struct MarkRequest {
    std::string name;
    char side = 0;  // 0, '<' or '>'
};
std::vector<MarkRequest> parse_mark_requests(std::string_view list);

// On the monitor's map of `screen` (its view installed, its map font
// loaded): the largest towns in the view (feature sections of a town left
// out), at most `count`, each taken only when its mark and label fit on the
// map clear of those taken before (and of the scale bar).
std::vector<Mark> marks_by_size(const std::vector<Town>& towns, size_t count,
                                const KitScreen& screen);
// The town named (its name, ASCII name or an alternate name, compared
// without case and marks): in the view before outside it, then the largest.
// False when none has the name.
bool find_mark(const std::vector<Town>& towns, const MarkRequest& request,
               const std::vector<Mark>& taken, const KitScreen& screen, Mark& mark);
// Up to `count` names of the towns closest in spelling to `name`.
std::vector<std::string> nearest_names(const std::vector<Town>& towns, std::string_view name,
                                       size_t count);

// The kit's files: the place file (every town at or above the floor, west
// to east), the dots of View > Map overlay, and the marked towns.
void write_place_file(std::ostream& out, const std::vector<Town>& towns, int64_t floor);
void write_town_dots(std::ostream& out, const std::vector<Town>& towns, int64_t floor);
void write_marks(std::ostream& out, const std::vector<Town>& towns, const std::vector<Mark>& marks);

}  // namespace kestra::kitgen
