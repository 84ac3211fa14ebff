// scripts/make-region-kit.sh run on a small region (San Diego and Tijuana:
// coast, lakes, the national border) with the towns of the area from a
// small GeoNames extract in the tree (tests/demo/data/towns.txt), its
// outputs read back by the monitor's own readers and checked against GMT's
// dump of the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "map/map.h"
#include "map/places.h"
#include "map/view.h"
#include "pager/station_db.h"
#include "platform/screen.h"
#include "tests/support/program_run.h"
#include "ui/config.h"
#include "ui/video.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

const char kRegion[] = "-117.3/-116.8/32.4/32.8";

// Runs a shell command; its status.
int shell(const std::string& command) {
    int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Points and records of a binary overlay file, with every point checked to
// lie inside its record's box (the layout of core/overlay_format.h, read
// here on its own).
struct BinaryCount {
    int records = 0;
    long points = 0;
    bool boxes_hold = true;
    bool closed = true;  // every record ends on its first point
};

BinaryCount count_binary(const fs::path& p) {
    BinaryCount c;
    const std::string bytes = testsupport::read_file(p);
    size_t at = 0;
    while (at + 38 <= bytes.size()) {
        double box[4];
        std::memcpy(box, bytes.data() + at, sizeof box);
        int16_t n = 0;
        std::memcpy(&n, bytes.data() + at + 32, 2);
        at += 38;
        if (n <= 0) continue;
        ++c.records;
        c.closed = c.closed && at + 8 * static_cast<size_t>(n) <= bytes.size() &&
                   std::memcmp(bytes.data() + at, bytes.data() + at + 8 * (n - 1), 8) == 0;
        for (int i = 0; i < n && at + 8 <= bytes.size(); ++i, at += 8) {
            float lon = 0, lat = 0;
            std::memcpy(&lon, bytes.data() + at, 4);
            std::memcpy(&lat, bytes.data() + at + 4, 4);
            // The box is of the points before they were rounded to floats.
            const double e = 1e-4;
            c.boxes_hold = c.boxes_hold && lon >= box[0] - e && lon <= box[2] + e &&
                           lat >= box[3] - e && lat <= box[1] + e;
            ++c.points;
        }
    }
    return c;
}

class RegionKit : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(testsupport_dir());
        const std::string bin = KESTRA_BINARY_DIR;
        const std::string command =
            "cd " + testsupport::quoted(KESTRA_SOURCE_DIR) +
            " && KESTRA_TOWNS=tests/demo/data/towns.txt" +
            " KITGEN=" + testsupport::quoted(bin + "/tools/kitgen/kitgen") +
            " OVLCONV=" + testsupport::quoted(bin + "/tools/ovlconv/ovlconv") +
            " STATAB=" + testsupport::quoted(bin + "/tools/statab/statab") +
            " sh scripts/make-region-kit.sh -s demo/stations.txt -c 'San Diego,Tia Juana,Chula "
            "Vsta' " +
            kRegion + " " + testsupport::quoted(dir_->string()) + " > " +
            testsupport::quoted((*dir_ / "make.out").string()) + " 2>&1";
        status_ = shell(command);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }
    static std::string testsupport_dir() {
        fs::path d =
            fs::temp_directory_path() / ("kestra-region-kit-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        return d.string();
    }
    void SetUp() override { ASSERT_EQ(status_, 0) << testsupport::read_file(*dir_ / "make.out"); }
    // Lines of GMT's own dump of the same data, without segment headers.
    static long gmt_points(const std::string& options) {
        const std::string out = (*dir_ / "gmt.txt").string();
        // The script's data region: the region and half its size again
        // around it, at the least the view.
        if (shell("cd " + testsupport::quoted(dir_->string()) +
                  " && gmt coast --GMT_HISTORY=false -R-117.55/-116.55/32.2/33.0 -Dh " + options +
                  " -M | grep -vc '^>' > " + out) > 1)
            return -1;
        return std::stol(testsupport::read_file(out));
    }

    static fs::path* dir_;
    static int status_;
};
fs::path* RegionKit::dir_ = nullptr;
int RegionKit::status_ = -1;

TEST_F(RegionKit, OverlaysHoldEveryPointOfGmtsDump) {
    struct Layer {
        const char* file;
        const char* options;
    };
    for (const Layer& l :
         {Layer{"coast.bin", "-W1/0.5p -A0/1/1"}, Layer{"lakes.bin", "-W2/0.5p -A0/2/2+l"},
          Layer{"nations.bin", "-N1/0.5p"}}) {
        BinaryCount c = count_binary(*dir_ / l.file);
        EXPECT_GT(c.records, 0) << l.file;
        EXPECT_EQ(c.points, gmt_points(l.options)) << l.file;
        EXPECT_TRUE(c.boxes_hold) << l.file;
    }
    // The land and the lakes as closed polygons, each in a record of its own.
    for (const char* f : {"land.bin", "lakearea.bin"}) {
        BinaryCount c = count_binary(*dir_ / f);
        EXPECT_GT(c.records, 0) << f;
        EXPECT_TRUE(c.closed) << f;
        EXPECT_TRUE(c.boxes_hold) << f;
    }
    // The data's edges and resolution, for the fill check, are in the kit.
    EXPECT_NE(testsupport::read_file(*dir_ / "KESTRA.INI")
                  .find("; data: -117.5500/-116.5500/32.2000/33.0000 resolution h area 0"),
              std::string::npos);
}

TEST_F(RegionKit, TownsAreFoundByAnyOfTheirNamesAndMisspellingsGetSuggestions) {
    const std::string marks = testsupport::read_file(*dir_ / "cities.sym");
    EXPECT_NE(marks.find("8 2 LM  5 0 San Diego\n"), std::string::npos) << marks;
    // Tijuana, asked for by one of its other names, labelled so.
    EXPECT_NE(marks.find("-117.00371 32.50270 8 2 LM  5 0 Tia Juana\n"), std::string::npos)
        << marks;
    EXPECT_NE(testsupport::read_file(*dir_ / "make.out")
                  .find("no town named \"Chula Vsta\" in the region; the nearest names: "
                        "Chula Vista"),
              std::string::npos)
        << testsupport::read_file(*dir_ / "make.out");
}

TEST_F(RegionKit, TheMonitorReadsTheConfigurationPlacesAndStations) {
    reset_config_state();
    program_map().view_settings = MapViewSettings{};
    set_configuration_file_name((*dir_ / "KESTRA.INI").string());
    std::ostringstream screen, errors;
    const fs::path before = fs::current_path();
    fs::current_path(*dir_);  // the overlay and place names are relative to it
    read_configuration(screen, errors);
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(screen.str().find("Warning"), std::string::npos) << screen.str();
    EXPECT_TRUE(config_state().overlay_configured);
    EXPECT_EQ(config_state().screen_colors[kColorMapBackground], 9);

    double distance = 0, azimuth = 0;
    std::string name;
    ASSERT_TRUE(
        nearest_place(program_map().place_file, 32.7157, -117.1647, distance, azimuth, name));
    EXPECT_EQ(name, "San Diego");
    EXPECT_LT(distance, 100.0);
    ASSERT_TRUE(
        nearest_place(program_map().place_file, 32.5027, -117.0037, distance, azimuth, name));
    EXPECT_EQ(name, "Tijuana");
    fs::current_path(before);
    program_map().place_file = "POINTS.DAT";

    StationDatabase stations;
    ASSERT_GT(stations.set_program_directory((*dir_ / "kestra").string()), 0);
    const uint16_t ci = static_cast<uint16_t>('C' | ('I' << 8));  // first character low
    ASSERT_NE(stations.station_db_open(ci), 0);
    Station s;
    ASSERT_TRUE(stations.station_lookup(ci, 101, s));
    EXPECT_EQ(std::string(s.code, 3), "CLC");
    EXPECT_NEAR(s.latitude, 35.816, 1e-9);
    EXPECT_NEAR(s.longitude, -117.598, 1e-9);
    stations.station_db_close();
    reset_config_state();
}

TEST_F(RegionKit, TheMapDrawsTheKitInItsColours) {
    reset_config_state();
    reset_program_map();
    const fs::path before = fs::current_path();
    fs::current_path(*dir_);
    set_configuration_file_name("KESTRA.INI");
    std::ostringstream screen, errors;
    read_configuration(screen, errors);
    ASSERT_TRUE(open_screen(0x12, nullptr));
    program_map().screen_colours = &config_state().screen_colors;
    program_map().configuration_file = &configuration_file_name();
    ASSERT_TRUE(layout_map(program_map(), true));
    // The map's pixels drawn with the kit's [mapfiles] lines but those that
    // name `left_out` (the configuration file is read again at each redraw).
    const std::string ini = testsupport::read_file("KESTRA.INI");
    auto draw = [&](const std::string& left_out) {
        std::istringstream lines(ini);
        std::ofstream variant("VARIANT.INI");
        for (std::string line; std::getline(lines, line);)
            if (left_out.empty() || line.find(left_out) == std::string::npos)
                variant << line << "\n";
        variant.close();
        set_configuration_file_name("VARIANT.INI");
        redraw_map(program_map());
        const MapRect& r = program_map().rect;
        std::vector<int> pixels;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) pixels.push_back(screen_surface().at(x, y));
        return pixels;
    };
    // How many pixels are `now` with every layer and `under` without one.
    auto changed = [](const std::vector<int>& all, const std::vector<int>& without, int now,
                      int under) {
        int n = 0;
        for (size_t i = 0; i < all.size(); ++i) n += all[i] == now && without[i] == under;
        return n;
    };
    const std::vector<int> all = draw("");
    auto count = [&](int colour) {
        return static_cast<int>(std::count(all.begin(), all.end(), colour));
    };
    EXPECT_GT(count(9), 0);  // the sea
    EXPECT_GT(count(5), 0);  // the land
    // The coast in black over the edge of the land; the lakes filled in the
    // sea's blue.
    const std::vector<int> no_coast = draw("coast.bin"), no_lakes = draw("lake");
    EXPECT_GT(changed(all, no_coast, 3, 5), 0);
    EXPECT_GT(changed(all, no_lakes, 9, 5), 0);
    const int white = count(15);  // the border and the marked towns; the towns
    EXPECT_GT(white, 0);          // overlay is off ...
    program_map().overlay_shown = true;
    const std::vector<int> shown = draw("");
    EXPECT_GT(std::count(shown.begin(), shown.end(), 15), white);  // ... until it is switched on
    close_screen();
    reset_program_map();
    fs::current_path(before);
    reset_config_state();
}

// The contrast ratio of two palette entries as the Web Content
// Accessibility Guidelines reckon it (relative luminance of sRGB).
double contrast(int a, int b) {
    auto luminance = [](int i) {
        const Rgb8 c = to_rgb8(kestra_palette()[static_cast<size_t>(i)]);
        auto linear = [](uint8_t v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
    };
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The colour number of the configuration line whose first word is `key`:
// the word after "color", or the second word ([colors]).
int colour_of(const std::string& ini, const std::string& key) {
    std::istringstream lines(ini);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.size() < 2 || w[0] != key) continue;
        const auto c = std::find(w.begin(), w.end(), "color");
        return std::stoi(c == w.end() ? w[1] : c + 1 == w.end() ? "-1" : *(c + 1));
    }
    return -1;
}

TEST_F(RegionKit, WhatTheMapDrawsReadsOnTheLandAndOnTheSea) {
    const std::string ini = testsupport::read_file(*dir_ / "KESTRA.INI");
    const int land = colour_of(ini, "land.bin"), sea = colour_of(ini, "mapbackground"),
              coast = colour_of(ini, "coast.bin");
    ASSERT_GE(land, 0);
    ASSERT_GE(sea, 0);
    ASSERT_GE(coast, 0);
    constexpr int kWhite = 15, kBlack = 3, kScaleText = 10;
    // Text and symbols over the land, the sea and the coast line, at least
    // 3:1 (the guidelines' figure for large text and graphics).
    for (int ground : {land, sea}) {
        EXPECT_GE(contrast(kWhite, ground), 3.0) << "the town labels on " << ground;
        // The graticule labels, the scale bar and the quakes' outlines.
        EXPECT_GE(contrast(kBlack, ground), 3.0) << "black on " << ground;
        // The scale text, drawn in exclusive-or with colour 10.
        EXPECT_GE(contrast(ground ^ kScaleText, ground), 3.0) << "the scale text on " << ground;
        EXPECT_GE(contrast(coast, ground), 3.0) << "the coast on " << ground;
    }
    EXPECT_GE(contrast(kWhite, coast), 3.0) << "a town label over the coast";
}

}  // namespace
}  // namespace kestra
