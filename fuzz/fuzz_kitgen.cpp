// Arbitrary bytes as kitgen's inputs: as GMT's shoreline dump, joined,
// closed along a box's edge and cut into tiles (every polygon comes out
// closed, each tile within its point limit or not cut further); and as a
// GeoNames table, whose towns are read, named in code page 437 and
// compared by name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tools/kitgen/kit_land.h"
#include "tools/kitgen/kit_towns.h"

using namespace kestra::kitgen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const GeoBox box{-20, 20, -10, 10};
    {
        std::istringstream in(text);
        std::vector<Ring> pieces = read_gmt_segments(in);
        unwrap_longitudes(pieces, box);
        const std::vector<Ring> polygons =
            split_polygons(assemble_polygons(pieces, box, size % 2 == 1), 16);
        for (const Ring& r : polygons)
            if (r.empty() || !(r.front() == r.back())) std::abort();
    }
    {
        std::istringstream in(text);
        const std::vector<Town> towns = read_towns(in, {-180, 180, -90, 90});
        for (const Town& t : towns) {
            if (t.lat < -90 || t.lat > 90 || t.lon < -180 || t.lon > 180) std::abort();
            (void)display_name(t);
        }
        (void)population_floor(towns, 3);
        if (!towns.empty()) (void)nearest_names(towns, towns[0].name.substr(0, 12), 3);
        (void)parse_mark_requests(text.substr(0, 200));
    }
    return 0;
}
