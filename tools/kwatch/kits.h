// The map kits kwatch runs the monitor on, and each kit's working folder.
//
// A kit is a folder holding KESTRA.INI and the files it names.  By name it
// is looked for among the kits kwatch made (--region) in the per-user kits
// folder first, then in the data folder's kits/<name>/, and "demo" is the
// data folder's demo/.  The monitor runs in the kit's working folder
// (<user data>/<kit name>/), where the list data file, the feed's state and
// the raw log live; the kit's own files are linked there, so that the
// monitor finds them as it finds them in a kit's folder, and nothing is
// ever written into the kit.
#pragma once

#include <string>
#include <vector>

namespace kestra {

// A name that is safe as one folder name: letters, digits, ".", "_" and
// "-", not beginning with "." or "-", at most 48 characters, and not
// "kits" (the folder of the kits themselves).
bool valid_kit_name(const std::string& name);

// A region WEST/EAST/SOUTH/NORTH in degrees, as the region-kit script
// takes it (west < east, at most 360 degrees apart, within -360 ... 360;
// -90 <= south < north <= 90).
struct Region {
    double west = 0, east = 0, south = 0, north = 0;
    std::string text;  // as the script is given it
    std::string name;  // the kit's name: "region_-121.5_-115.5_32.3_36.7"
};
bool read_region(const std::string& text, Region& region);

struct KitPlaces {
    std::string user_kits;  // the per-user kits folder (kits made with --region)
    std::string data_dir;   // the folder holding kits/ and demo/
};

struct Kit {
    std::string name;  // of its working folder
    std::string dir;   // the kit's own folder
};

// The kit a user names: a folder (a name with a "/", ".", "..", or a name
// no kit has but a folder of the current folder holding KESTRA.INI) or a
// kit's name.  False with `error` saying where it looked.
bool find_kit(const std::string& asked, const KitPlaces& places, Kit& kit, std::string& error);
// The names of the kits there are, sorted.
std::vector<std::string> kit_names(const KitPlaces& places);
// The kit when none is named: world, else demo.
bool default_kit(const KitPlaces& places, Kit& kit, std::string& error);

// Names of the working files, never taken from a kit.
bool is_working_file(const std::string& name);

// Links every file of the kit's folder into the working folder, in place
// of links made before; a link whose file is gone is removed; a file of
// the user's own under a kit file's name is left as it is.  False with
// `error` when a link cannot be made.
bool link_kit_files(const std::string& kit_dir, const std::string& work_dir, std::string& error);

}  // namespace kestra
