/*
 * Turns the lines of a place table into the towns of one map, chooses which of them get a mark and
 * a label, and writes them as text in three layouts. read_towns comes first: the sorted vector it
 * returns is what the later steps share, and a Mark holds an index into it, so the vector must not
 * be reordered or trimmed while marks exist. Labels are placed one after another, each tested as a
 * box of map pixels against those already taken. Comparing and showing are kept apart: match_key
 * folds both sides of a comparison, while display_name gives the bytes that are written.
 */
#include "tools/kitgen/kit_towns.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>

#include "core/text_code.h"
#include "map/kit.h"
#include "map/view.h"

namespace kestra::kitgen {

namespace {

// The fields of a GeoNames line.
enum Field {
    kName = 1,
    kAscii = 2,
    kAlternates = 3,
    kLatitude = 4,
    kLongitude = 5,
    kFeatureCode = 7,
    kCountry = 8,
    kAdmin1 = 10,
    kAdmin2 = 11,
    kPopulation = 14,
    kFieldCount = 19
};

// The number must fill the whole field: "12.5x" is refused because parsing stops before the end,
// and an empty field because nothing is parsed. from_chars also accepts "inf" and "nan", which the
// last test turns away.
bool read_double(std::string_view s, double& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// Places that are not there any more, and sections of a town (a district
// of a city is no town to mark).
bool gone(std::string_view code) {
    return code == "PPLH" || code == "PPLQ" || code == "PPLW" || code == "PPLCH";
}
bool section(std::string_view code) {
    return code == "PPLX";
}

// A field of the place file: a run without blanks, commas or semicolons.
std::string word(std::string_view v) {
    // Dropping the separators keeps a value in one column, so "New York" becomes "NewYork". An
    // empty value becomes "-" so that the columns after it do not shift.
    std::string out;
    for (char c : v)
        if (c != ' ' && c != '\t' && c != ',' && c != ';') out += c;
    return out.empty() ? "-" : out;
}

// The symbol of a marked town (a filled square of size 2) and its label's
// distance from the town's pixel.
constexpr int kMarkHalf = 2;
// write_marks spells the same distance out in its label offsets (5 and -5), so both must change
// together; otherwise the boxes tested here no longer cover the labels as written.
constexpr int kLabelOffset = 5;
constexpr int kLabelHalfHeight = 4;
constexpr int kGap = 4;

struct Box {
    int left, top, right, bottom;
    // Edges are inclusive and `gap` is the number of clear pixels demanded: with a gap of 4, a box
    // ending at 100 meets one that starts at 104, but not one that starts at 105.
    bool meets(const Box& o, int gap) const {
        return left <= o.right + gap && o.left <= right + gap && top <= o.bottom + gap &&
               o.top <= bottom + gap;
    }
};

Point screen_point(const KitScreen& s, const Town& t) {
    return to_screen_wrapped(s.view, t.lat, t.lon);
}

bool in_view(const KitScreen& s, const Town& t) {
    return point_on_map(s.rect, screen_point(s, t));
}

// One box covers mark and label together. For a town at x = 100 with a label 30 pixels wide it
// runs from 98 to 135 with the label on the right, and from 65 to 102 with it on the left.
Box mark_box(const KitScreen& s, const Town& t, const std::string& label, bool left) {
    const Point p = screen_point(s, t);
    const int w = s.kit.text_width(label);
    const int top = p.y - kLabelHalfHeight, bottom = p.y + kLabelHalfHeight;
    if (left) return {p.x - kLabelOffset - w, top, p.x + kMarkHalf, bottom};
    return {p.x - kMarkHalf, top, p.x + kLabelOffset + w, bottom};
}

// The places on the map that a label must leave free: the scale bar and its
// text in the lower left corner.
Box scale_bar_box(const KitScreen& s) {
    const MapRect& r = s.rect;
    // Text rows are counted from the top of the screen but boxes from the top of the map, hence
    // the subtraction of r.top. With r.bottom = 479 and r.top = 16 the row is 27, y is 415, and
    // the box reaches from 409 to 433.
    const int row = (r.bottom / 16) - 2;
    const int y = row * 16 - r.top - 1;
    return {0, y - 6, 130, y + 18};
}

bool fits(const KitScreen& s, const Box& b, const std::vector<Box>& taken) {
    const MapRect& r = s.rect;
    if (b.left < 1 || b.top < 1 || b.right > r.width - 1 || b.bottom > r.height - 1) return false;
    // A label may come right up to the scale bar's box (gap 0), while labels keep kGap clear
    // pixels from each other.
    if (b.meets(scale_bar_box(s), 0)) return false;
    return std::none_of(taken.begin(), taken.end(), [&](const Box& o) { return b.meets(o, kGap); });
}

// The side a label goes by default: to the right, or to the left in the
// east quarter of the map.
bool left_by_default(const KitScreen& s, const Town& t) {
    return screen_point(s, t).x > 3 * s.rect.width / 4;
}

// The side that fits, the default first; the default when neither does.
bool choose_side(const KitScreen& s, const Town& t, const std::string& label,
                 const std::vector<Box>& taken, bool& fitted) {
    const bool first = left_by_default(s, t);
    for (bool left : {first, !first}) {
        if (fits(s, mark_box(s, t, label, left), taken)) {
            // `fitted` tells a real fit from the fallback below: marks_by_size drops a town that
            // has none, find_mark keeps it.
            fitted = true;
            return left;
        }
    }
    fitted = false;
    return first;
}

std::vector<Box> boxes_of(const KitScreen& s, const std::vector<Town>& towns,
                          const std::vector<Mark>& marks) {
    std::vector<Box> b;
    for (const Mark& m : marks) b.push_back(mark_box(s, towns[m.town], m.label, m.label_left));
    return b;
}

template <typename F>
void each_name(const Town& t, F f) {
    f(std::string_view(t.name));
    if (!t.ascii.empty()) f(std::string_view(t.ascii));
    std::string_view rest(t.alternates);
    // Two commas in a row give an empty piece, so the callbacks test for that themselves. The
    // views point into the strings of `t` and must not outlive them.
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        f(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // A single row of the distance table is enough: row[j] still holds the value of the row
        // before until it is overwritten, and `diagonal` keeps the old row[j - 1]. "cart" against
        // "cat" gives 1. Bytes are counted, not letters, so callers fold the text first.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

std::string to_cp437(std::string_view utf8, bool& whole) {
    int replaced = 0;
    std::string s = utf8_to_cp437(fold_marks(utf8), '?', &replaced);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    whole = replaced == 0;
    return s;
}

}  // namespace

bool read_geonames_line(std::string_view line, Town& t) {
    // getline leaves the carriage return of a CR LF line ending in place, where it would become
    // part of the last field.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::array<std::string_view, kFieldCount> f{};
    size_t n = 0;
    while (n < f.size()) {
        const size_t tab = line.find('\t');
        f[n++] = line.substr(0, tab);
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    // The population has index 14, so at least 15 fields must be there; those after it may be
    // missing.
    if (n <= kPopulation) return false;
    // read_towns passes the same Town for every line and moves its strings out, so it starts
    // afresh here. This also leaves the population at 0 when its field is empty or not a number.
    t = Town{};
    if (!read_double(f[kLongitude], t.lon) || !read_double(f[kLatitude], t.lat)) return false;
    if (t.lat < -90 || t.lat > 90 || t.lon < -180 || t.lon > 180 || f[kName].empty()) return false;
    int64_t population = 0;
    const auto p = f[kPopulation];
    if (std::from_chars(p.data(), p.data() + p.size(), population).ec == std::errc())
        t.population = std::max<int64_t>(population, 0);
    t.name = f[kName];
    t.ascii = f[kAscii];
    t.alternates = f[kAlternates];
    t.feature = f[kFeatureCode];
    t.country = f[kCountry];
    t.admin1 = f[kAdmin1];
    t.admin2 = f[kAdmin2];
    return true;
}

std::vector<Town> read_towns(std::istream& in, const GeoBox& box) {
    std::vector<Town> towns;
    std::string line;
    Town t;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || !read_geonames_line(line, t) || gone(t.feature))
            continue;
        if (t.lat < box.south || t.lat > box.north) continue;
        // The box may reach past 180 degrees: with a box from 170 to 190, a place at -175 is found
        // at the turn of 360 and stored as 185. The break keeps a place from being added twice
        // when the box is wide enough for two turns.
        for (double turn : {0.0, -360.0, 360.0}) {
            if (t.lon + turn >= box.west && t.lon + turn <= box.east) {
                t.lon += turn;
                towns.push_back(std::move(t));
                break;
            }
        }
    }
    // West to east, then south to north: one order on every run, so that
    // equal distances to two places are settled the same way.
    std::sort(towns.begin(), towns.end(), [](const Town& a, const Town& b) {
        return std::tie(a.lon, a.lat, a.name) < std::tie(b.lon, b.lat, b.name);
    });
    return towns;
}

std::string display_name(const Town& t) {
    bool whole = false;
    std::string s = to_cp437(t.name, whole);
    // The ASCII form is used only if the name lost a character. Without an ASCII form the name
    // stays, with "?" for what the code page lacks.
    if (!whole && !t.ascii.empty()) s = to_cp437(t.ascii, whole);
    return s;
}

std::string match_key(std::string_view utf8) {
    std::string s = fold_marks(utf8, true);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int64_t population_floor(const std::vector<Town>& towns, size_t max_places) {
    static constexpr int64_t kFloors[] = {0,     1000,   2000,   5000,   10000,   20000,
                                          50000, 100000, 200000, 500000, 1000000, 2000000};
    // The floors rise, so the first that passes is the smallest. With a limit of 3,000, of 5,000
    // towns 2,800 having 1,000 people or more, floor 0 fails and 1,000 is returned.
    for (int64_t floor : kFloors) {
        const auto n = std::count_if(towns.begin(), towns.end(),
                                     [&](const Town& t) { return t.population >= floor; });
        if (static_cast<size_t>(n) <= max_places) return floor;
    }
    return kFloors[std::size(kFloors) - 1];
}

std::vector<MarkRequest> parse_mark_requests(std::string_view list) {
    std::vector<MarkRequest> out;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        auto trim = [](std::string_view& s) {
            while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
            while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        };
        trim(item);
        MarkRequest r;
        // The side sign is taken off after the outer blanks and the name trimmed again, so "Paris
        // < , Rome" asks for "Paris" on the left and "Rome" without a side.
        if (!item.empty() && (item.back() == '<' || item.back() == '>')) {
            r.side = item.back();
            item.remove_suffix(1);
            trim(item);
        }
        if (item.empty()) continue;
        r.name = item;
        out.push_back(r);
    }
    return out;
}

std::vector<Mark> marks_by_size(const std::vector<Town>& towns, size_t count,
                                const KitScreen& screen) {
    std::vector<size_t> order;
    for (size_t i = 0; i < towns.size(); ++i)
        if (!section(towns[i].feature) && in_view(screen, towns[i])) order.push_back(i);
    // A stable sort leaves towns of equal population in the west-to-east order of `towns`, so the
    // choice is the same on every run.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return towns[a].population > towns[b].population; });
    std::vector<Mark> marks;
    std::vector<Box> taken;
    for (size_t i : order) {
        if (marks.size() >= count) break;
        Mark m{i, display_name(towns[i]), false};
        bool fitted = false;
        m.label_left = choose_side(screen, towns[i], m.label, taken, fitted);
        // A town without room is passed over but the search goes on, so a smaller town elsewhere
        // can still fill the count.
        if (!fitted) continue;
        taken.push_back(mark_box(screen, towns[i], m.label, m.label_left));
        marks.push_back(std::move(m));
    }
    return marks;
}

bool find_mark(const std::vector<Town>& towns, const MarkRequest& request,
               const std::vector<Mark>& taken, const KitScreen& screen, Mark& mark) {
    const std::string key = match_key(request.name);
    size_t best = towns.size();
    std::string label;
    // Being in view outweighs any population, and an equal population does not replace the earlier
    // find, so the more westerly town stays.
    auto better = [&](size_t i) {
        if (best == towns.size()) return true;
        const bool a = in_view(screen, towns[i]), b = in_view(screen, towns[best]);
        if (a != b) return a;
        return towns[i].population > towns[best].population;
    };
    for (size_t i = 0; i < towns.size(); ++i) {
        std::string_view matched;
        each_name(towns[i], [&](std::string_view n) {
            // Only the first matching name is kept, in the order of each_name: the town's own
            // name, the ASCII name, then the alternates.
            if (matched.empty() && !n.empty() && match_key(n) == key) matched = n;
        });
        if (matched.empty() || !better(i)) continue;
        best = i;
        // The label as asked, in the spelling of the data (the town's own
        // name when that is what matched, or when the spelling asked for
        // has characters the code page lacks).
        bool whole = false;
        label = matched == towns[i].name || matched == towns[i].ascii ? std::string()
                                                                      : to_cp437(matched, whole);
        if (!whole) label = display_name(towns[i]);
    }
    if (best == towns.size()) return false;
    mark = Mark{best, label, false};
    if (request.side) {
        mark.label_left = request.side == '<';
    } else {
        bool fitted = false;
        // `fitted` is ignored on purpose of the call: a town asked for by name is returned even
        // where its label has no room.
        mark.label_left =
            choose_side(screen, towns[best], label, boxes_of(screen, towns, taken), fitted);
    }
    return true;
}

std::vector<std::string> nearest_names(const std::vector<Town>& towns, std::string_view name,
                                       size_t count) {
    const std::string key = match_key(name);
    // (distance, larger town first, name)
    std::set<std::tuple<size_t, int64_t, std::string>> best;
    for (const Town& t : towns) {
        each_name(t, [&](std::string_view n) {
            // The length test spares the distance computation for names far longer than the one
            // asked for.
            if (n.empty() || n.size() > key.size() + 8) return;
            const size_t d = edit_distance(key, match_key(n));
            // Four times `count` entries are held because one spelling can come from several towns
            // and takes a single place in the result. A name farther off than the worst entry is
            // dropped before the costlier conversion.
            if (best.size() >= count * 4 && d > std::get<0>(*best.rbegin())) return;
            bool whole = false;
            const std::string shown = to_cp437(n, whole);
            if (!whole) return;
            best.insert({d, -t.population, shown});
            while (best.size() > count * 4) best.erase(std::prev(best.end()));
        });
    }
    std::vector<std::string> out;
    for (const auto& [d, p, n] : best) {
        if (out.size() >= count) break;
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    }
    return out;
}

void write_place_file(std::ostream& out, const std::vector<Town>& towns, int64_t floor) {
    char line[96];
    for (const Town& t : towns) {
        if (t.population < floor) continue;
        // The longitude goes back to -180..180 here, so 185 is written as -175. The dots and marks
        // keep the longitude of the data box instead.
        double lon = t.lon;
        while (lon > 180) lon -= 360;
        while (lon < -180) lon += 360;
        // Longitude, latitude, five further fields (country, first and second
        // administrative division, two unused), then the name.
        std::snprintf(line, sizeof line, "%.5f %.5f ", lon, t.lat);
        out << line << word(t.country) << ' ' << word(t.admin1) << ' ' << word(t.admin2) << " - - "
            << display_name(t) << '\n';
    }
}

void write_town_dots(std::ostream& out, const std::vector<Town>& towns, int64_t floor) {
    char line[64];
    for (const Town& t : towns) {
        if (t.population < floor) continue;
        // A plus of size 1: five pixels, three across.
        std::snprintf(line, sizeof line, "%.5f %.5f 2 1\n", t.lon, t.lat);
        out << line;
    }
}

void write_marks(std::ostream& out, const std::vector<Town>& towns,
                 const std::vector<Mark>& marks) {
    char line[64];
    for (const Mark& m : marks) {
        const Town& t = towns[m.town];
        // A filled square of size 2, its name beside it.
        std::snprintf(line, sizeof line, "%.5f %.5f 8 2 %s ", t.lon, t.lat,
                      m.label_left ? "RM  -5 0" : "LM  5 0");
        out << line << m.label << '\n';
    }
}

}  // namespace kestra::kitgen
