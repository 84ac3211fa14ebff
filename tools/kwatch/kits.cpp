/*
 * Finds map kits by name or folder, checks region texts, and links a kit's files into the folder
 * the monitor runs in. A folder counts as a kit when it holds a regular file KESTRA.INI, and every
 * lookup here rests on that test. kit_candidates() sets the search order that find_kit() and
 * default_kit() share. A kit's name also becomes the name of its working folder, so names are
 * checked or made to fit by valid_kit_name().
 */
#include "tools/kwatch/kits.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/long_options.h"

namespace kestra {

namespace fs = std::filesystem;

namespace {

bool is_kit(const fs::path& dir) {
    std::error_code ec;
    // With an error code given, a missing or unreadable path is simply no kit and throws nothing.
    return fs::is_regular_file(dir / "KESTRA.INI", ec);
}

std::string number_text(double v) {
    char text[32];
    // %g drops trailing zeros, so 36.0 and 36 both give "36".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The places a kit of that name may be, in the order they are looked at.
std::vector<fs::path> kit_candidates(const std::string& name, const KitPlaces& places) {
    std::vector<fs::path> v;
    if (!places.user_kits.empty()) v.push_back(fs::path(places.user_kits) / name);
    if (!places.data_dir.empty()) {
        v.push_back(fs::path(places.data_dir) / "kits" / name);
        if (name == "demo") v.push_back(fs::path(places.data_dir) / "demo");
    }
    return v;
}

// A folder's kit, named after the folder (made safe as a folder name).
bool kit_of_folder(const fs::path& folder, Kit& kit, std::string& error) {
    std::error_code ec;
    // Resolves links, "." and "..", so that the last part of the path is a real folder name: "."
    // yields the current folder's own name.
    const fs::path dir = fs::canonical(folder, ec);
    if (ec || !is_kit(dir)) {
        error = folder.string() + ": not a map kit (no KESTRA.INI there)";
        return false;
    }
    std::string name = dir.filename().string();
    // "My Kit" becomes "My_Kit". The cast is needed because isalnum() is undefined for negative
    // char values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    while (!name.empty() && (name[0] == '.' || name[0] == '-')) name.erase(0, 1);
    if (name.size() > 48) name.resize(48);
    // Catches what the steps above leave unusable: an empty name, or "kits".
    if (!valid_kit_name(name)) name = "kit";
    kit.name = name;
    kit.dir = dir.string();
    return true;
}

}  // namespace

bool valid_kit_name(const std::string& name) {
    if (name.empty() || name.size() > 48 || name == "kits") return false;
    // Also keeps out "." and "..", and the ".NAME.new" folders in which make_region_kit() builds.
    if (name[0] == '.' || name[0] == '-') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            return false;
    return true;
}

bool read_region(const std::string& text, Region& r) {
    double v[4];
    if (!read_number_list(text, '/', v, 4)) return false;
    const double w = v[0], e = v[1], s = v[2], n = v[3];
    // Written as a negated conjunction so that a NaN, which fails every comparison, is refused
    // too. `r` is not touched before this test passes.
    if (!(w >= -360 && w < e && e <= 360 && e - w <= 360 && s >= -90 && s < n && n <= 90))
        return false;
    r.west = w;
    r.east = e;
    r.south = s;
    r.north = n;
    // Text and name are rebuilt from the numbers, so "10.0/20/5/6" and "10/20/5/6" lead to the
    // same kit.
    r.text = number_text(w) + "/" + number_text(e) + "/" + number_text(s) + "/" + number_text(n);
    r.name = "region_" + number_text(w) + "_" + number_text(e) + "_" + number_text(s) + "_" +
             number_text(n);
    return true;
}

bool find_kit(const std::string& asked, const KitPlaces& places, Kit& kit, std::string& error) {
    // Anything with a slash is taken as a folder and never searched for by name.
    const bool folder = asked.find('/') != std::string::npos || asked == "." || asked == "..";
    if (folder) return kit_of_folder(asked, kit, error);
    if (valid_kit_name(asked)) {
        for (const fs::path& dir : kit_candidates(asked, places)) {
            if (is_kit(dir)) {
                kit.name = asked;
                kit.dir = dir.string();
                return true;
            }
        }
    }
    // Known kits come first; a folder of the current folder is tried only when no kit has the
    // name.
    if (is_kit(asked)) return kit_of_folder(asked, kit, error);
    error = "no kit named \"" + asked + "\" (looked in";
    const char* sep = " ";
    // Lists the very paths tried for a valid name, separated by commas; `sep` still being a space
    // afterwards means there were none.
    for (const fs::path& dir : kit_candidates(asked, places)) {
        error += sep + dir.string();
        sep = ", ";
    }
    error += std::string(*sep == ' ' ? " " : ", ") + "and the current folder)";
    std::string known;
    for (const std::string& name : kit_names(places)) known += (known.empty() ? "" : ", ") + name;
    if (!known.empty()) error += "; kits: " + known;
    return false;
}

std::vector<std::string> kit_names(const KitPlaces& places) {
    // The set sorts the names and lists a kit found in both places once.
    std::set<std::string> names;
    std::error_code ec;
    for (const std::string& base : {places.user_kits, places.data_dir + "/kits"}) {
        // An empty data_dir would turn into "/kits", which must not be searched.
        if (base.empty() || base == "/kits") continue;
        for (const fs::directory_entry& e : fs::directory_iterator(base, ec)) {
            const std::string name = e.path().filename().string();
            if (valid_kit_name(name) && is_kit(e.path())) names.insert(name);
        }
    }
    if (!places.data_dir.empty() && is_kit(fs::path(places.data_dir) / "demo"))
        names.insert("demo");
    return {names.begin(), names.end()};
}

bool default_kit(const KitPlaces& places, Kit& kit, std::string& error) {
    // Looks for world in all its places before demo is tried at all.
    for (const char* name : {"world", "demo"})
        for (const fs::path& dir : kit_candidates(name, places))
            if (is_kit(dir)) {
                kit.name = name;
                kit.dir = dir.string();
                return true;
            }
    error = "no kit found (neither world nor demo in " + places.data_dir + "): give --kit";
    return false;
}

bool is_working_file(const std::string& name) {
    for (const char* w :
         {"kestra.dat", "kfeed.state", "kestra.msg", "history.txt", "kwatch.lock", "ksscreen.tmp"})
        if (name == w) return true;
    // kfeed writes its state beside the file and renames it over it.
    return name.rfind("kfeed.state", 0) == 0;
}

bool link_kit_files(const std::string& kit_dir, const std::string& work_dir, std::string& error) {
    std::error_code ec;
    // Links of an earlier run whose file is gone.
    for (const fs::directory_entry& e : fs::directory_iterator(work_dir, ec)) {
        std::error_code ignored;
        // is_symlink() looks at the link itself and exists() at its target, so only links that
        // lead nowhere are removed.
        if (e.is_symlink(ignored) && !fs::exists(e.path(), ignored)) fs::remove(e.path(), ignored);
    }
    for (const fs::directory_entry& e : fs::directory_iterator(kit_dir, ec)) {
        const std::string name = e.path().filename().string();
        std::error_code ignored;
        // Working files are left out because a link would let the programs write through it into
        // the kit.
        if (name.empty() || name[0] == '.' || is_working_file(name) || !e.is_regular_file(ignored))
            continue;
        const fs::path link = fs::path(work_dir) / name;
        // A link's relative target would be resolved from the link's own folder, so it has to be
        // absolute.
        const fs::path target = fs::absolute(e.path(), ignored);
        // symlink_status() does not follow the link, so an older link is recognised whatever it
        // points to.
        if (fs::is_symlink(fs::symlink_status(link, ignored))) {
            if (fs::read_symlink(link, ignored) == target) continue;
            fs::remove(link, ignored);
        } else if (fs::exists(fs::symlink_status(link, ignored))) {
            continue;  // the user's own copy
        }
        std::error_code made;
        fs::create_symlink(target, link, made);
        if (made) {
            error = link.string() + ": " + made.message();
            return false;
        }
    }
    // Holds the result of opening kit_dir, since that call set `ec` last.
    if (ec) {
        error = kit_dir + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace kestra
