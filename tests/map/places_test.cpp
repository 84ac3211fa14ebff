/*
 * Checks the place look-up that turns a quake's position into text such as "10 miles N of Town",
 * along with the compass names and great-circle formulas. Place tests write a small text file into
 * their own temporary directory, register it through set_place_file, then query nearest_place or
 * describe_location with the stored name. Results depend on both the registered name and what is
 * on disk at the moment of the call, so the order of writes, removals and look-ups matters. The
 * compass test runs from a table of angles, and the sphere formulas are compared with the external
 * GeodSolve program.
 */
#include "map/places.h"
#include "map/map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kestra {
namespace {

namespace fs = std::filesystem;

class Places : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run in parallel from sharing, or deleting,
        // each other's directory.
        dir = fs::temp_directory_path() /
              ("kestra_places_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        map_.place_file = "POINTS.DAT";
        fs::remove_all(dir);
    }
    void write_places(const std::string& text) {
        fs::path p = dir / "POINTS.DAT";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is registered. Binary mode keeps the "\r\n" and tabs of the test data
        // unchanged, and an earlier file is truncated.
        std::ofstream(p, std::ios::binary) << text;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(set_place_file(map_, p.string()));
    }
    fs::path dir;

    MapContext map_;
};

TEST_F(Places, SetPlaceFileNeedsAnExistingFile) {
    EXPECT_EQ(map_.place_file, "POINTS.DAT");
    EXPECT_FALSE(set_place_file(map_, (dir / "missing").string()));
    // A refused name must leave the previous one in force.
    EXPECT_EQ(map_.place_file, "POINTS.DAT");
}

TEST_F(Places, PlaceAtTheQuakeIsZeroMilesNorth) {
    // Longitude comes before latitude, five fields are skipped, and the rest of the line is the
    // name, spaces included.
    write_places("-118.25 34.5 a b c d e Los Angeles\n");
    EXPECT_EQ(describe_location(map_.place_file, 34.5, -118.25, kUnitMiles),
              "0 miles N of Los Angeles");
}

TEST_F(Places, DueNorthTenMiles) {
    // 16.09 km north along the meridian.
    double dlat = 16090.0 / kEarthRadiusM * 57.29577951308231;
    // Arc length over radius gives radians, and the factor turns them into degrees: 16090 m is
    // about 0.1447 degrees of latitude.
    write_places("-117.0 33.0 1 2 3 4 5 Town\n");
    // 16.09 km is 9.998 miles, which rounds to 10. In feet it is 52788.7, hence 52789 below.
    EXPECT_EQ(describe_location(map_.place_file, 33.0 + dlat, -117.0, kUnitMiles),
              "10 miles N of Town");
    EXPECT_EQ(describe_location(map_.place_file, 33.0 + dlat, -117.0, kUnitKm), "16 km N of Town");
    // Metres still produce a text in kilometres.
    EXPECT_EQ(describe_location(map_.place_file, 33.0 + dlat, -117.0, kUnitMeters),
              "16 km N of Town");
    EXPECT_EQ(describe_location(map_.place_file, 33.0 + dlat, -117.0, kUnitFeet),
              "52789 feet N of Town");
}

TEST_F(Places, NameRulesAndIgnoredLines) {
    // Latitude 95 and longitude -190 are out of range, so those lines are skipped like the junk.
    // In the last line commas, semicolons, blanks and tabs all separate fields, yet the name keeps
    // its own punctuation and loses the line ending.
    write_places(
        "junk line\n"
        "-117.0 95.0 1 2 3 4 5 TooFarNorth\n"
        "-190 30 1 2 3 4 5 TooFarWest\n"
        "-117.0,33.0,1;2,  3\t4 ,5 \t Name, with; punctuation\r\n");
    // Impossible starting values show that the zeros expected below were really written by the
    // call.
    double d = -1, az = 99;
    std::string name;
    ASSERT_TRUE(nearest_place(map_.place_file, 33.0, -117.0, d, az, name));
    EXPECT_EQ(name, "Name, with; punctuation");
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(az, 0.0);
}

TEST_F(Places, EqualDistancesTheFirstWins) {
    // Both places lie one degree from the quake at 33 N. The azimuth of 180 is the view from
    // North, down to the quake.
    write_places("-117.0 34.0 1 2 3 4 5 North\n-117.0 32.0 1 2 3 4 5 South\n");
    double d = 0, az = 0;
    std::string name;
    ASSERT_TRUE(nearest_place(map_.place_file, 33.0, -117.0, d, az, name));
    EXPECT_EQ(name, "North");
    EXPECT_NEAR(az, 180.0, 1e-9);
}

TEST_F(Places, NothingFound) {
    double d = 0, az = 0;
    std::string name = "x";
    EXPECT_FALSE(nearest_place(map_.place_file, 33.0, -117.0, d, az, name));  // no file
    write_places("nothing usable\n\n");
    EXPECT_FALSE(nearest_place(map_.place_file, 33.0, -117.0, d, az, name));
    write_places("-117 33 1 2 3 4 5 P\n");
    // The file now holds a usable place, so only the out-of-range latitude can cause this failure.
    EXPECT_FALSE(nearest_place(map_.place_file, 91.0, -117.0, d, az, name));
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(nearest_place(map_.place_file, 33.0, 181.0, d, az, name));
    EXPECT_EQ(describe_location(map_.place_file, 91.0, 0.0, kUnitKm), "");
    char out[8] = "x";
    // The buffer form reports length 0 and must overwrite the old "x" with an empty string.
    EXPECT_EQ(describe_location(map_.place_file, 91.0, 0.0, kUnitKm, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

// The file is read afresh at every look-up: an edit shows at the next quake,
// and so does a file that was missing a moment ago (the note of a quake is
// written with it and never made again).
TEST_F(Places, TheFileIsLookedForAndReadAtEveryLookUp) {
    const fs::path file = dir / "POINTS.DAT";
    write_places("-117 33 1 2 3 4 5 First\n");
    EXPECT_EQ(describe_location(map_.place_file, 33.0, -117.0, kUnitKm), "0 km N of First");
    // The file is rewritten directly, without set_place_file, so a cached copy would still answer
    // "First".
    std::ofstream(file, std::ios::binary) << "-117 33 1 2 3 4 5 Edited\n";
    EXPECT_EQ(describe_location(map_.place_file, 33.0, -117.0, kUnitKm), "0 km N of Edited");

    fs::remove(file);
    EXPECT_EQ(describe_location(map_.place_file, 33.0, -117.0, kUnitKm), "");
    // Asked twice so that a remembered failure would show up when the file returns below.
    EXPECT_EQ(describe_location(map_.place_file, 33.0, -117.0, kUnitKm), "");
    std::ofstream(file, std::ios::binary) << "-117 33 1 2 3 4 5 Back\n";
    EXPECT_EQ(describe_location(map_.place_file, 33.0, -117.0, kUnitKm), "0 km N of Back");

    // Another name.
    fs::remove(file);
    EXPECT_EQ(describe_location(map_.place_file, 33.0, -117.0, kUnitKm), "");
    const fs::path other = dir / "OTHER.DAT";
    std::ofstream(other, std::ios::binary) << "-117 33 1 2 3 4 5 Other\n";
    ASSERT_TRUE(set_place_file(map_, other.string()));
    EXPECT_EQ(describe_location(map_.place_file, 33.0, -117.0, kUnitKm), "0 km N of Other");
}

// A place file name that names no regular file (a pipe nobody writes to,
// a device without end) gives no place at once instead of holding the
// decoder; a real file named afterwards is read.
TEST_F(Places, APlaceFileThatIsNotARegularFileFindsNothing) {
    const fs::path pipe = dir / "pipe.dat";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& name : {pipe.string(), std::string("/dev/zero"), dir.string()}) {
        // Registration accepts these names because they exist; it is the look-up that must turn
        // them away. Opening a pipe for reading would normally block until a writer appears.
        ASSERT_TRUE(set_place_file(map_, name)) << name;
        EXPECT_EQ(describe_location(map_.place_file, 33.0, -117.0, kUnitKm), "") << name;
    }
    write_places("-117 33 1 2 3 4 5 Town\n");
    EXPECT_EQ(describe_location(map_.place_file, 33.0, -117.0, kUnitKm), "0 km N of Town");
}

TEST_F(Places, LongNamesAreCut) {
    write_places("-117 33 1 2 3 4 5 " + std::string(200, 'n') + "\n");
    std::string t = describe_location(map_.place_file, 33.0, -117.0, kUnitKm);
    // The prefix "0 km N of " takes 10 characters, so the uncut text would have 210.
    EXPECT_LE(t.size(), 127u);
    EXPECT_EQ(t.rfind("0 km N of nnn", 0), 0u);
}

struct CompassCase {
    double azimuth;
    const char* name;
};
class Compass : public ::testing::TestWithParam<CompassCase> {
  protected:
    MapContext map_;
};
TEST_P(Compass, Sector) {
    EXPECT_STREQ(compass_name(GetParam().azimuth), GetParam().name);
}
// Sectors are 22.5 degrees wide and centred on their direction, with the lower edge included: N
// runs from 348.75 up to but not including 11.25. Angles outside 0 to 360 wrap, so -90 is read as
// 270, W.
INSTANTIATE_TEST_SUITE_P(Table, Compass,
                         ::testing::Values(CompassCase{350.0, "N"}, CompassCase{348.0, "NNW"},
                                           CompassCase{348.75, "N"}, CompassCase{11.25, "NNE"},
                                           CompassCase{11.0, "N"}, CompassCase{-90.0, "W"},
                                           CompassCase{90.0, "E"}, CompassCase{180.0, "S"},
                                           CompassCase{-180.0, "S"}, CompassCase{720.0, "N"},
                                           CompassCase{225.0, "SW"}));

// Distances and bearings against GeographicLib's GeodSolve on the same
// sphere.
TEST(GreatCircle, AgreesWithGeodSolve) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> lat(-89.0, 89.0), lon(-180.0, 180.0), near(-3.0, 3.0);
    struct Pair {
        double lat1, lon1, lat2, lon2;
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < 200; ++i) {
        Pair p{lat(rng), lon(rng), 0, 0};
        // Even pairs are within 3 degrees of each other, odd ones far apart. The factors hold the
        // odd ones to 44.5 degrees of latitude and 144 of longitude difference, clear of opposite
        // points, where a bearing is ill-defined.
        if (i % 2 == 0) {
            p.lat2 = std::clamp(p.lat1 + near(rng), -89.9, 89.9);
            p.lon2 = std::remainder(p.lon1 + near(rng), 360.0);
        } else {
            p.lat2 = lat(rng) * 0.5;
            p.lon2 = std::remainder(p.lon1 + lon(rng) * 0.8, 360.0);
        }
        pairs.push_back(p);
    }
    fs::path in = fs::temp_directory_path() / ("kestra_geod_" + std::to_string(::getpid()));
    {
        std::ofstream f(in);
        // 17 significant digits let a double survive the trip through text exactly.
        f.precision(17);
        for (const Pair& p : pairs)
            f << p.lat1 << ' ' << p.lon1 << ' ' << p.lat2 << ' ' << p.lon2 << '\n';
    }
    // -i asks for the inverse problem, and a flattening of 0 makes the ellipsoid a sphere. The
    // program must be on the PATH.
    std::string command = "GeodSolve -i -e 6371008.7714 0 -p 9 < '" + in.string() + "'";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[256];
    size_t i = 0;
    while (fgets(line, sizeof line, out)) {
        ASSERT_LT(i, pairs.size());
        double azi1 = 0, azi2 = 0, s12 = 0;
        ASSERT_EQ(std::sscanf(line, "%lf %lf %lf", &azi1, &azi2, &s12), 3);
        const Pair& p = pairs[i];
        // One part in a million plus a millimetre: 100 km may differ by 0.101 m.
        EXPECT_NEAR(great_circle_distance_m(p.lat1, p.lon1, p.lat2, p.lon2), s12,
                    1e-6 * s12 + 1e-3);
        double b = initial_bearing_deg(p.lat1, p.lon1, p.lat2, p.lon2);
        // The remainder compares angles around the circle, so 359 and -1 count as equal.
        EXPECT_NEAR(std::remainder(b - azi1, 360.0), 0.0, 1e-7) << i;
        ++i;
    }
    EXPECT_EQ(pclose(out), 0);
    // Without this count, a run with no output would pass the loop unchecked.
    EXPECT_EQ(i, pairs.size());
    fs::remove(in);
}

TEST_F(Places, NearestPlaceAzimuthIsFromThePlace) {
    // The quake lies north-east of A, so the azimuth is about 39 degrees; measured from the quake
    // it would be near 220.
    write_places("-118.0 34.0 1 2 3 4 5 A\n-100.0 10.0 1 2 3 4 5 B\n");
    double d = 0, az = 0;
    std::string name;
    ASSERT_TRUE(nearest_place(map_.place_file, 35.0, -117.0, d, az, name));
    EXPECT_EQ(name, "A");
    // GeodSolve -i -e 6371008.7714 0: 34 -118 35 -117
    EXPECT_NEAR(az, 39.21068052774656, 1e-7);
    EXPECT_NEAR(d, 144088.263227902, 1e-3);
}

}  // namespace
}  // namespace kestra
