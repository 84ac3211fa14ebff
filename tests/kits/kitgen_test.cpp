// kitgen's parts: shoreline pieces joined and closed into land polygons
// (areas against the shapes drawn by hand), polygons cut into tiles, and
// the towns: names in code page 437, the population floor, the marked towns
// largest first and apart on the monitor's map, and towns found by any of
// their names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "tools/kitgen/kit_land.h"
#include "tools/kitgen/kit_towns.h"
#include "tools/kitgen/kit_view.h"

namespace kestra::kitgen {
namespace {

// Signed area (counter-clockwise positive) of a closed ring.
double area(const Ring& r) {
    double a = 0;
    for (size_t i = 0; i + 1 < r.size(); ++i)
        a += r[i].lon * r[i + 1].lat - r[i + 1].lon * r[i].lat;
    return a / 2;
}
double total_area(const std::vector<Ring>& rings) {
    double a = 0;
    for (const Ring& r : rings) a += area(r);
    return a;
}
bool closed(const Ring& r) {
    return r.size() >= 4 && r.front() == r.back();
}

const GeoBox kBox{0, 10, 0, 10};

struct AssemblyCase {
    const char* what;
    std::vector<Ring> pieces;  // land on their left
    bool box_inside;
    double area;
    size_t polygons;
};

class Assembly : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(Assembly, ClosesTheLandAlongTheBoxEdge) {
    const AssemblyCase& c = GetParam();
    const std::vector<Ring> polygons = assemble_polygons(c.pieces, kBox, c.box_inside);
    EXPECT_EQ(polygons.size(), c.polygons) << c.what;
    EXPECT_NEAR(total_area(polygons), c.area, 1e-9) << c.what;
    for (const Ring& r : polygons) EXPECT_TRUE(closed(r)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Assembly,
    ::testing::Values(
        // The east part of the box, [5,10] x [2,8], its coast one piece.
        AssemblyCase{"peninsula", {{{10, 8}, {5, 8}, {5, 2}, {10, 2}}}, false, 30, 1},
        // The same line turned round (as a lake's shore is, its water on the
        // right): the rest of the box.
        AssemblyCase{"the other side", {{{10, 2}, {5, 2}, {5, 8}, {10, 8}}}, false, 70, 1},
        // The same coast cut at bin edges (x = 7), the pieces out of order.
        AssemblyCase{"pieces",
                     {{{7, 2}, {10, 2}}, {{10, 8}, {7, 8}}, {{7, 8}, {5, 8}, {5, 2}, {7, 2}}},
                     false,
                     30,
                     1},
        // Everything but a bay on the west edge: the closing walk passes all
        // four corners.
        AssemblyCase{"bay", {{{0, 6}, {4, 5}, {0, 4}}}, false, 96, 1},
        // Two peninsulas from the south edge, their walks interleaved.
        AssemblyCase{"two capes",
                     {{{3, 0}, {3, 5}, {1, 5}, {1, 0}}, {{8, 0}, {8, 5}, {6, 5}, {6, 0}}},
                     false,
                     20,
                     2},
        // An island that never meets the edge, and a box wholly on land.
        AssemblyCase{"island", {{{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}}, false, 4, 1},
        AssemblyCase{"all land", {}, true, 100, 1}, AssemblyCase{"all sea", {}, false, 0, 0}));

TEST(Land, LongitudesFromGmtAreBroughtIntoABoxAcrossTheDateLine) {
    std::vector<Ring> pieces = {{{175, 60}, {180, 61}}, {{-180, 61}, {-175, 62}}};
    unwrap_longitudes(pieces, {170, 190, 50, 70});
    EXPECT_EQ(pieces[0][1], (GeoPoint{180, 61}));
    EXPECT_EQ(pieces[1][0], (GeoPoint{180, 61}));
    EXPECT_EQ(pieces[1][1], (GeoPoint{185, 62}));
}

TEST(Land, LargePolygonsAreCutIntoTilesThatCoverTheSameArea) {
    // A circle of 10,000 points and a ring shaped like a C (not convex).
    Ring circle;
    for (int i = 0; i <= 10000; ++i) {
        const double a = 2 * std::numbers::pi * (i % 10000) / 10000;
        circle.push_back({50 + 40 * std::cos(a), 50 + 40 * std::sin(a)});
    }
    Ring c = {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {30, 20}, {30, 30}, {0, 30}, {0, 0}};
    for (int i = 0; i < 3000; ++i) c.insert(c.end() - 1, {0, 30 - 30.0 * (i + 1) / 3001});
    const std::vector<Ring> tiles = split_polygons({circle, c}, 1000);
    EXPECT_GT(tiles.size(), 10u);
    for (const Ring& t : tiles) {
        EXPECT_LE(t.size(), 1000u);
        EXPECT_TRUE(closed(t));
        EXPECT_GT(area(t), 0);
    }
    EXPECT_NEAR(total_area(tiles), area(circle) + area(c), 1e-6);
}

// A GeoNames line: id, name, ASCII name, alternate names, latitude,
// longitude, class, code, country, cc2, admin1-4, population, ...
std::string geonames(const std::string& name, const std::string& ascii, const std::string& alt,
                     double lat, double lon, const std::string& code, long population) {
    std::ostringstream o;
    o << "1\t" << name << '\t' << ascii << '\t' << alt << '\t' << lat << '\t' << lon << "\tP\t"
      << code << "\tJP\t\t01\t\t\t\t" << population << "\t\t10\tAsia/Tokyo\t2020-01-01";
    return o.str();
}

TEST(Towns, TheTableIsReadIntoTheBoxNamesInCodePage437) {
    std::istringstream table(
        "# a comment\n" + geonames("Tōbetsu", "Tobetsu", "", 43.22, 141.52, "PPL", 17000) + "\n" +
        geonames("Zürich", "Zurich", "", 47.37, 8.55, "PPLA", 341730) + "\n" +
        geonames("東京", "Tokyo", "Edo", 35.69, 139.69, "PPLC", 8336599) + "\n" +
        geonames("Old", "Old", "", 40, 140, "PPLH", 5000) + "\n" +
        geonames("Far", "Far", "", 10, 10, "PPL", 5000) + "\n" + "not a place\n" +
        geonames("Dateline", "Dateline", "", 40, -179, "PPL", 2000) + "\n");
    const std::vector<Town> towns = read_towns(table, {0, 190, 30, 50});
    ASSERT_EQ(towns.size(), 4u);  // the historical place and the one outside left out
    EXPECT_EQ(display_name(towns[0]), "Z\x81rich");  // code page 437 has the u with dots
    EXPECT_EQ(display_name(towns[1]), "Tokyo");      // no CJK: the ASCII name
    EXPECT_EQ(display_name(towns[2]), "Tobetsu");    // the macron folded away
    EXPECT_EQ(towns[3].lon, 181);                    // moved a turn into the box
    EXPECT_EQ(match_key("Tōbetsu"), "tobetsu");
    EXPECT_EQ(match_key("SÃO Paulo"), "sao paulo");

    std::ostringstream places;
    write_place_file(places, towns, 0);
    EXPECT_NE(places.str().find("-179.00000 40.00000 JP 01 - - - Dateline\n"), std::string::npos)
        << places.str();
}

TEST(Towns, TheFloorKeepsThePlaceFileSmall) {
    std::vector<Town> towns;
    for (long p : {500L, 1500L, 1500L, 7000L, 30000L, 30000L, 2000000L}) {
        Town t;
        t.population = p;
        towns.push_back(t);
    }
    EXPECT_EQ(population_floor(towns, 100), 0);
    EXPECT_EQ(population_floor(towns, 6), 1000);
    EXPECT_EQ(population_floor(towns, 4), 2000);
    EXPECT_EQ(population_floor(towns, 3), 10000);
    EXPECT_EQ(population_floor(towns, 1), 50000);
}

class OnTheMap : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(open_screen(0x12, nullptr));
        ASSERT_TRUE(install_kit_view(screen_, 46, 30, 137));  // Japan
        ASSERT_GT(screen_.kit.load_map_font(), 0);
    }
    void TearDown() override {
        screen_.kit.forget_screen();
        close_screen();
    }
    KitScreen screen_;
    static Town town(const std::string& name, double lon, double lat, long population,
                     const std::string& alternates = "", const std::string& code = "PPL") {
        Town t;
        t.name = t.ascii = name;
        t.alternates = alternates;
        t.lon = lon;
        t.lat = lat;
        t.population = population;
        t.feature = code;
        return t;
    }
};

TEST_F(OnTheMap, TheLargestTownsAreMarkedWhereTheirLabelsFit) {
    const std::vector<Town> towns = {
        town("Small", 142, 43, 1000),
        town("Tokyo", 139.69, 35.69, 8000000),
        town("Yokohama", 139.64, 35.44, 3500000),              // its label would touch Tokyo's
        town("Shinjuku", 139.70, 35.69, 9000000, "", "PPLX"),  // a part of Tokyo
        town("Osaka", 135.50, 34.69, 2500000),
        town("Corner", 124.2, 31.2, 5000000),  // under the scale bar
        town("Outside", 160, 40, 9000000),     // off the map
    };
    const std::vector<Mark> marks = marks_by_size(towns, 3, screen_);
    std::vector<std::string> names;
    for (const Mark& m : marks) names.push_back(m.label);
    EXPECT_EQ(names, (std::vector<std::string>{"Tokyo", "Osaka", "Small"}));
    // Yokohama finds room once Tokyo is not there.
    std::vector<Town> without_tokyo = towns;
    without_tokyo.erase(without_tokyo.begin() + 1);
    EXPECT_EQ(marks_by_size(without_tokyo, 1, screen_)[0].label, "Yokohama");
    // The label goes left of a town in the east quarter of the map.
    EXPECT_TRUE(marks_by_size({town("Kushiro", 144.38, 42.98, 170000)}, 1, screen_)[0].label_left);
}

TEST_F(OnTheMap, ATownIsFoundByAnyOfItsNamesAndOtherwiseTheNearestNamesAreSuggested) {
    const std::vector<Town> towns = {
        town("Rome", 139.0, 36.0, 100, "Roma,Rzym"),  // a namesake, smaller
        town("Rome", 139.5, 36.5, 2800000, "Roma,Rzym"),
        town("Milan", 138.0, 35.0, 1300000, "Milano,Mailand"),
        town("Mila", 137.0, 37.0, 70000),
    };
    Mark m;
    ASSERT_TRUE(find_mark(towns, {"roma", 0}, {}, screen_, m));
    EXPECT_EQ(m.town, 1u);  // the largest of that name
    EXPECT_EQ(m.label, "Roma");
    ASSERT_TRUE(find_mark(towns, {"Milan", '<'}, {}, screen_, m));
    EXPECT_EQ(m.label, "Milan");
    EXPECT_TRUE(m.label_left);
    EXPECT_FALSE(find_mark(towns, {"Milna", 0}, {}, screen_, m));
    const std::vector<std::string> near = nearest_names(towns, "Milna", 2);
    ASSERT_EQ(near.size(), 2u);
    EXPECT_TRUE(near[0] == "Milan" || near[0] == "Mila") << near[0];
    EXPECT_EQ(parse_mark_requests(" Roma , Milano< ,, Mila>").size(), 3u);
    EXPECT_EQ(parse_mark_requests("Milano<")[0].side, '<');
}

TEST(View, AWideRegionMakesATallerViewAndTheGraticuleFitsIt) {
    KitView v;
    std::string error;
    // The whole world is wider than the map's shape: the view reaches past
    // the poles so that all 360 degrees show, and the data stop at them.
    ASSERT_TRUE(fit_kit_view(-180, 180, -90, 90, 0.5, 0, v, error)) << error;
    EXPECT_GT(v.top, 90);
    EXPECT_NEAR(v.east - v.west, 360, 1e-6);
    // Above the north pole only the room of its label; the rest of the band
    // lies below the south pole, so the scale bar and its text (the lower
    // left corner) are beyond it.
    KitScreen world;
    ASSERT_TRUE(install_kit_view(world, v.top, v.bottom, v.central));
    const MapView& w = world.view;
    EXPECT_GE(to_screen(w, 90, 0).y, 8);
    EXPECT_LE(to_screen(w, 90, 0).y, 10);
    const int bar_text_top = (world.rect.bottom / 16 - 2) * 16 - world.rect.top;
    EXPECT_LT(to_screen(w, -90, 0).y, bar_text_top);
    EXPECT_EQ(v.data.west, -180);
    EXPECT_EQ(v.data.north, 90);
    EXPECT_EQ(v.resolution, 'l');
    EXPECT_FALSE(v.states);
    // Southern California as configured: the view as given, a degree of
    // graticule, the high resolution with every island.
    ASSERT_TRUE(fit_kit_view(-121.5, -115.5, 32.33333333, 36.66666667, 0.5, 0, v, error));
    EXPECT_EQ(v.top, 36.66666667);
    EXPECT_EQ(v.graticule, 1);
    EXPECT_EQ(v.resolution, 'h');
    EXPECT_EQ(v.min_area_km2, 0);
    EXPECT_FALSE(fit_kit_view(10, 5, 0, 1, 0.5, 0, v, error));
    EXPECT_EQ(graticule_spacing(6.9, 4.3), 1);
    EXPECT_EQ(graticule_spacing(60, 35), 10);
    EXPECT_EQ(graticule_spacing(0.6, 0.4), 5.0 / 60);
}

}  // namespace
}  // namespace kestra::kitgen
