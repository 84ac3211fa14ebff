// kitgen: the data of a map kit, for scripts/make-region-kit.sh.
//
//   kitgen view [-r RES] [-m MARGIN] WEST/EAST/SOUTH/NORTH
//       the kit's view, data box, GSHHG resolution, smallest feature and
//       graticule spacing, as shell assignments
//   kitgen land [--reverse] [--inside] [--max-points N] WEST/EAST/SOUTH/NORTH
//       closed polygons from GMT's shoreline dump on standard input, as a
//       text overlay on standard output (--reverse for a lake level, whose
//       water lies on the right of its lines; --inside when the box's edge
//       lies in the filled area)
//   kitgen towns --view TOP/BOTTOM/CENTRAL --box WEST/EAST/SOUTH/NORTH
//                [--marks "A,B<,C>"] [--count N] [--max-places N] TABLE OUTDIR
//       POINTS.DAT, towns.sym and cities.sym from a GeoNames table
//
// Exit status 0 when done, 1 when a file cannot be read or written, 2 for a
// command-line error.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "map/kit.h"
#include "platform/replace_file.h"
#include "platform/screen.h"
#include "tools/kitgen/kit_land.h"
#include "tools/kitgen/kit_towns.h"
#include "tools/kitgen/kit_view.h"

namespace kestra::kitgen {
namespace {

// Returns the status for a command-line error, so that callers can write `return usage()`.
int usage() {
    std::fputs(
        "usage: kitgen view [-r c|l|i|h|f] [-m MARGIN] WEST/EAST/SOUTH/NORTH\n"
        "       kitgen land [--reverse] [--inside] [--max-points N] WEST/EAST/SOUTH/NORTH\n"
        "       kitgen towns --view TOP/BOTTOM/CENTRAL --box WEST/EAST/SOUTH/NORTH\n"
        "                    [--marks LIST] [--count N] [--max-places N] TABLE OUTDIR\n",
        stderr);
    return 2;
}

bool read_number(const std::string& s, double& v) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older error would
    // otherwise make a good number fail.
    errno = 0;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && errno == 0 && std::isfinite(v);
}

bool read_count(const std::string& s, size_t& n) {
    double v;
    // The range is tested before the casts, because converting a double that size_t cannot hold is
    // undefined. "1e3" is read as 1000; "2.5" and "0" are refused.
    if (!read_number(s, v) || v < 1 || v > 1e7 || v != static_cast<double>(static_cast<size_t>(v)))
        return false;
    n = static_cast<size_t>(v);
    return true;
}

// "A/B/C[/D]": exactly `count` numbers.
bool read_numbers(const std::string& s, size_t count, double* out) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t slash = s.find('/', start);
        // At the last part `slash` is npos, and the huge count that results makes substr take the
        // rest of the string. A trailing slash gives an empty part, so "10/20/" counts as three
        // parts and then fails in read_number.
        parts.push_back(s.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (parts.size() != count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!read_number(parts[i], out[i])) return false;
    return true;
}

bool read_box(const std::string& s, GeoBox& b) {
    double v[4];
    // The order is west, east, south, north, and each pair must rise. `b` is written only on
    // success, so land_command can try an argument as a box without disturbing the one it has.
    if (!read_numbers(s, 4, v) || !(v[0] < v[1]) || !(v[2] < v[3])) return false;
    b = {v[0], v[1], v[2], v[3]};
    return true;
}

int view_command(const std::vector<std::string>& args) {
    // Zero leaves the choice of the resolution to fit_kit_view.
    char resolution = 0;
    double margin = 0.5;
    std::string region;
    for (size_t i = 0; i < args.size(); ++i) {
        // Only the exact words "-r" and "-m" are options, so a region that starts with a minus
        // sign, such as -10/40/35/70, still reaches the region branch. An option without a value
        // lands there as well and is refused when its numbers are read.
        if ((args[i] == "-r" || args[i] == "-m") && i + 1 < args.size()) {
            const std::string& v = args[++i];
            if (args[i - 1] == "-r") {
                if (v.size() != 1 || std::strchr("clihf", v[0]) == nullptr) return usage();
                resolution = v[0];
            } else if (!read_number(v, margin)) {
                return usage();
            }
        } else if (region.empty() && !args[i].empty()) {
            region = args[i];
        } else {
            return usage();
        }
    }
    double r[4];
    if (!read_numbers(region, 4, r)) return usage();
    KitView v;
    std::string error;
    // A region that is well formed but gives no view ends with status 2 like a command-line error,
    // with the reason in place of the usage text.
    if (!fit_kit_view(r[0], r[1], r[2], r[3], margin, resolution, v, error)) {
        std::fprintf(stderr, "kitgen: %s\n", error.c_str());
        return 2;
    }
    std::printf(
        "top=%.8f bottom=%.8f central=%.8f west=%.4f east=%.4f\n"
        "dwest=%.4f deast=%.4f dsouth=%.4f dnorth=%.4f\n"
        "resolution=%c area=%g graticule=%.6g states=%d\n",
        v.top, v.bottom, v.central, v.west, v.east, v.data.west, v.data.east, v.data.south,
        v.data.north, v.resolution, v.min_area_km2, v.graticule, v.states ? 1 : 0);
    return 0;
}

int land_command(const std::vector<std::string>& args) {
    bool reverse = false, inside = false;
    size_t max_points = 2000;
    GeoBox box;
    bool have_box = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--reverse") {
            reverse = true;
        } else if (args[i] == "--inside") {
            inside = true;
        } else if (args[i] == "--max-points" && i + 1 < args.size()) {
            if (!read_count(args[++i], max_points)) return usage();
        } else if (!have_box && read_box(args[i], box)) {
            have_box = true;
        } else {
            return usage();
        }
    }
    if (!have_box) return usage();
    // The order matters: longitudes are first brought to the box's range, then the point order is
    // turned round if asked, and only then are the pieces joined, since the side of a line on
    // which the filled area lies depends on its direction. Splitting comes last because it works
    // on closed polygons.
    std::vector<Ring> pieces = read_gmt_segments(std::cin);
    unwrap_longitudes(pieces, box);
    if (reverse)
        for (Ring& r : pieces) std::reverse(r.begin(), r.end());
    const std::vector<Ring> polygons =
        split_polygons(assemble_polygons(std::move(pieces), box, inside), max_points);
    std::ostringstream text;
    write_text_overlay(text, polygons);
    const std::string s = text.str();
    // Output to stdout is buffered, so a full disk may show only at the flush; testing fwrite
    // alone could report success for polygons that were never written.
    if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kitgen: cannot write the polygons: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// Writes `text` to `path` whole (a temporary file renamed over it).
bool write_whole(const std::string& path, const std::string& text) {
    ReplacementFile f;
    // The calls run left to right and stop at the first failure, so commit is reached only when
    // every byte was accepted. An empty text passes too, since 0 bytes written equals its size;
    // that happens when there are no marked towns.
    if (!f.open(path) || std::fwrite(text.data(), 1, text.size(), f.file()) != text.size() ||
        !f.commit()) {
        std::fprintf(stderr, "kitgen: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

int towns_command(const std::vector<std::string>& args) {
    double view[3];
    bool have_view = false, have_box = false;
    GeoBox box;
    std::string marks_asked;
    size_t count = 12, max_places = 3000;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        // An option at the end of the line has no value; it then matches none of the option
        // branches and, as it begins with "--", ends in the usage text.
        const bool more = i + 1 < args.size();
        if (args[i] == "--view" && more) {
            have_view = read_numbers(args[++i], 3, view);
            if (!have_view) return usage();
        } else if (args[i] == "--box" && more) {
            have_box = read_box(args[++i], box);
            if (!have_box) return usage();
        } else if (args[i] == "--marks" && more) {
            marks_asked = args[++i];
        } else if (args[i] == "--count" && more) {
            if (!read_count(args[++i], count)) return usage();
        } else if (args[i] == "--max-places" && more) {
            if (!read_count(args[++i], max_places)) return usage();
        } else if (args[i].rfind("--", 0) != 0) {
            files.push_back(args[i]);
        } else {
            return usage();
        }
    }
    if (!have_view || !have_box || files.size() != 2) return usage();
    std::ifstream table(files[0], std::ios::binary);
    if (!table) {
        std::fprintf(stderr, "kitgen: %s: %s\n", files[0].c_str(), std::strerror(errno));
        return 1;
    }
    const std::vector<Town> towns = read_towns(table, box);
    // Reaching the end of the table sets eof and fail but not bad, so this catches only a real
    // read error, which would otherwise pass for a shorter table.
    if (table.bad()) {
        std::fprintf(stderr, "kitgen: %s: cannot be read\n", files[0].c_str());
        return 1;
    }
    // The monitor's screen and map font, for where the marks and their
    // labels fall.
    KitScreen screen;
    // The view and the font must both be ready before marks are chosen: the view gives each town
    // its pixel, the font the width of its label.
    if (!open_screen(0x12, nullptr) || !install_kit_view(screen, view[0], view[1], view[2]) ||
        screen.kit.load_map_font() == 0) {
        std::fputs("kitgen: the view does not give a map\n", stderr);
        return 2;
    }
    std::vector<Mark> marks;
    if (marks_asked.empty()) {
        marks = marks_by_size(towns, count, screen);
    } else {
        // Requests are served in the order given, and each label is placed with regard to the
        // marks before it. An earlier label is not moved for a later one.
        for (const MarkRequest& r : parse_mark_requests(marks_asked)) {
            Mark m;
            if (find_mark(towns, r, marks, screen, m)) {
                marks.push_back(m);
                continue;
            }
            // A name that is not found is reported with up to three suggestions and then skipped;
            // the files are still written and the exit status is not changed by it.
            std::string near;
            for (const std::string& n : nearest_names(towns, r.name, 3))
                near += (near.empty() ? "" : ", ") + n;
            std::fprintf(stderr, "make-region-kit: no town named \"%s\" in the region%s%s\n",
                         r.name.c_str(), near.empty() ? "" : "; the nearest names: ", near.c_str());
        }
    }
    // One floor serves both the place file and the dots, so the two show the same towns. The marks
    // do not depend on it: a town asked for by name may lie below the floor.
    const int64_t floor = population_floor(towns, max_places);
    // All three texts are finished in memory before the first file is opened. The writes then stop
    // at the first failure, so files written before it stay in their new state.
    std::ostringstream places, dots, marked;
    write_place_file(places, towns, floor);
    write_town_dots(dots, towns, floor);
    write_marks(marked, towns, marks);
    const std::string out = files[1] + "/";
    if (!write_whole(out + "POINTS.DAT", places.str()) ||
        !write_whole(out + "towns.sym", dots.str()) ||
        !write_whole(out + "cities.sym", marked.str()))
        return 1;
    size_t kept = 0;
    // This repeats the test of write_place_file, so the number reported equals the lines of
    // POINTS.DAT. With a floor of 0 no town is left out, and the message names no limit.
    for (const Town& t : towns) kept += t.population >= floor;
    if (floor > 0)
        std::printf(
            "make-region-kit: %zu reference places (%lld people or more), %zu marked towns\n", kept,
            static_cast<long long>(floor), marks.size());
    else
        std::printf("make-region-kit: %zu reference places, %zu marked towns\n", kept,
                    marks.size());
    return 0;
}

}  // namespace
}  // namespace kestra::kitgen

int main(int argc, char** argv) {
    using namespace kestra::kitgen;
    // Both calls come before the command is looked at, so they are in force whichever command
    // runs.
    kestra::fail_writes_past_file_size_limit();
    kestra::remove_temporary_file_on_signals();
    if (argc < 2) return usage();
    const std::string command = argv[1];
    // The test of argc above guarantees that argv + 2 is not past argv + argc; with a command and
    // nothing after it the list is empty, and each command then answers with the usage text.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "view") return view_command(args);
    if (command == "land") return land_command(args);
    if (command == "towns") return towns_command(args);
    return usage();
}
