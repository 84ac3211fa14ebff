// Overlay files: the [mapfiles] line syntax, the text and binary readers,
// the clipper, the 180 degree meridian, damaged files, and the binary files
// that ovlconv writes.
#include "map/overlays.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <ostream>
#include <random>

#include "core/le_bytes.h"
#include "core/overlay_format.h"
#include "platform/fonts.h"
#include "tests/map/map_fixture.h"

namespace kestra::maptest {
namespace {

struct EntryCase {
    const char* line;
    bool accepted;
    OverlayEntry entry;
    friend std::ostream& operator<<(std::ostream& o, const EntryCase& c) { return o << c.line; }
};

class OverlayEntryTest : public ::testing::TestWithParam<EntryCase> {
  protected:
    MapContext map_;
};

TEST_P(OverlayEntryTest, Parses) {
    const EntryCase& c = GetParam();
    OverlayEntry e;
    ASSERT_EQ(parse_overlay_entry(c.line, e), c.accepted);
    if (!c.accepted) return;
    EXPECT_EQ(e.optional, c.entry.optional);
    EXPECT_EQ(e.file_name, c.entry.file_name);
    EXPECT_EQ(e.kind, c.entry.kind);
    EXPECT_EQ(e.colour, c.entry.colour);
    EXPECT_EQ(e.line_style, c.entry.line_style);
}

using K = OverlayKind;
INSTANTIATE_TEST_SUITE_P(
    Lines, OverlayEntryTest,
    ::testing::Values(
        EntryCase{"coast.txt\n", true, {false, "coast.txt", K::polyline, 3, 0xFFFF}},
        EntryCase{"overlay faults.txt polyline color 4 linestyle f0f0",
                  true,
                  {true, "faults.txt", K::polyline, 4, 0xF0F0}},
        EntryCase{
            "coast.bin polygonbin color 2", true, {false, "coast.bin", K::polygonbin, 2, 0xFFFF}},
        EntryCase{"OVERLAY,a.bin:PolyLineBin\tCOLOR:15",
                  true,
                  {true, "a.bin", K::polylinebin, 15, 0xFFFF}},
        EntryCase{"p.sym symbol color 1 linestyle", true, {false, "p.sym", K::symbol, 1, 0}},
        EntryCase{"x polygon color 16", true, {false, "x", K::polygon, 0, 0xFFFF}},
        EntryCase{"x polygon color -1", true, {false, "x", K::polygon, 0, 0xFFFF}},
        EntryCase{"x polygon color", true, {false, "x", K::polygon, 0, 0xFFFF}},
        EntryCase{"x polygon color 7x", true, {false, "x", K::polygon, 7, 0xFFFF}},
        EntryCase{"x polygon color 5 dashed 00ff", true, {false, "x", K::polygon, 5, 0xFFFF}},
        EntryCase{"x polygon color 5 linestyle 123456", true, {false, "x", K::polygon, 5, 0x3456}},
        EntryCase{"x polygon color 5 linestyle 0f0g", true, {false, "x", K::polygon, 5, 0x00F0}},
        EntryCase{"x polygon colour 4", false, {}}, EntryCase{"x circle color 4", false, {}},
        EntryCase{"overlay", false, {}}, EntryCase{"", false, {}},
        EntryCase{" , : \t\n", false, {}},
        EntryCase{"a123456789b123456789c123456789d123456789e123456789f123456789abc polygon",
                  true,
                  {false, "a123456789b123456789c123456789d123456789e123456789f123456789abc",
                   K::polygon, 3, 0xFFFF}},
        EntryCase{"/a/path/of/more/than/sixty-three/characters/to/the/overlay/file/a.txt",
                  true,
                  {false, "/a/path/of/more/than/sixty-three/characters/to/the/overlay/file/a.txt",
                   K::polyline, 3, 0xFFFF}}));

struct PointCase {
    const char* line;
    double lon, lat;
    friend std::ostream& operator<<(std::ostream& o, const PointCase& c) { return o << c.line; }
};

class TextPointTest : public ::testing::TestWithParam<PointCase> {
  protected:
    MapContext map_;
};

TEST_P(TextPointTest, LongitudeSeparatorLatitude) {
    const PointCase& c = GetParam();
    double lon = -1, lat = -1;
    parse_text_point(c.line, c.line + std::strlen(c.line), lon, lat);
    EXPECT_DOUBLE_EQ(lon, c.lon);
    EXPECT_DOUBLE_EQ(lat, c.lat);
}

INSTANTIATE_TEST_SUITE_P(Lines, TextPointTest,
                         ::testing::Values(PointCase{"-118.5 34.25\n", -118.5, 34.25},
                                           PointCase{"\n", 0, 0}, PointCase{"", 0, 0},
                                           PointCase{"  -1e2,\t3", -100, 3},
                                           PointCase{"10;20", 10, 20},
                                           // One separator only: the second blank
                                           // is skipped as the latitude's white space.
                                           PointCase{"1  2", 1, 2},
                                           // No longitude: the separator is the 'x'.
                                           PointCase{"x5", 0, 5}, PointCase{"abc 5", 0, 0},
                                           PointCase{"2.5E1 -3.e-1", 25, -0.3},
                                           PointCase{"7 nan", 7, 0}));

// The numbers of a point line read as the C library's strtod reads them
// (correctly rounded), over many forms and precisions.
TEST(TextPointNumbers, AsStrtodReadsThem) {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> value(-200, 200);
    std::vector<std::string> words = {"-0.0",
                                      "+5",
                                      "5.",
                                      ".5",
                                      "-.25",
                                      "1e5",
                                      "2E-3",
                                      "0",
                                      "00012.500",
                                      "123456789012345678",
                                      "0.1",
                                      "9007199254740993",
                                      "179.99999999999999999",
                                      "-1.5e+2",
                                      "0.000000000000000000000001",
                                      "1.00000000000000000"};
    char buffer[64];
    for (int i = 0; i < 20000; ++i) {
        std::snprintf(buffer, sizeof buffer, "%.*f", i % 18, value(random));
        words.push_back(buffer);
    }
    for (const std::string& w : words) {
        const std::string line = w + " " + w + "\n";
        double lon = -1, lat = -1;
        parse_text_point(line.data(), line.data() + line.size(), lon, lat);
        const double expected = std::strtod(w.c_str(), nullptr);
        ASSERT_EQ(lon, expected) << w;
        ASSERT_EQ(lat, expected) << w;
        ASSERT_EQ(std::signbit(lon), std::signbit(expected)) << w;
    }
}

using ClipperTest = MapScreen;

TEST_F(ClipperTest, CrossingsOfTheLeftAndRightEdges) {
    const int w = map_.rect.width;  // 499
    ASSERT_EQ(w, 499);
    OverlayPointBuffer b;
    // Entering from the left: the line y = x + 10 meets x = 0 at y = 10.
    add_clipped_point(b, {-10, 0}, true, map_.rect.width);
    add_clipped_point(b, {10, 20}, false, map_.rect.width);
    EXPECT_EQ(b.points, (std::vector<Point>{{0, 10}, {10, 20}}));
    // Across the whole map: from (-100, 0) to (600, 700), y = x + 100.
    b.points.clear();
    add_clipped_point(b, {-100, 0}, true, map_.rect.width);
    add_clipped_point(b, {600, 700}, false, map_.rect.width);
    EXPECT_EQ(b.points, (std::vector<Point>{{0, 100}, {w, w + 100}}));
    // Both beyond the same edge: nothing.
    b.points.clear();
    add_clipped_point(b, {-5, 0}, true, map_.rect.width);
    add_clipped_point(b, {-50, 70}, false, map_.rect.width);
    add_clipped_point(b, {600, 0}, true, map_.rect.width);
    add_clipped_point(b, {900, 70}, false, map_.rect.width);
    EXPECT_TRUE(b.points.empty());
    // Leaving to the right, worked from the outside point and the quotient
    // truncated toward zero: from (510, 7) back to (490, 0) the crossing at
    // x = 499 is 7 + (-7 x -11) / -20 = 7 - 3.
    add_clipped_point(b, {490, 0}, true, map_.rect.width);
    add_clipped_point(b, {510, 7}, false, map_.rect.width);
    EXPECT_EQ(b.points, (std::vector<Point>{{490, 0}, {w, 4}}));
    // Far-off points do not overflow.
    b.points.clear();
    add_clipped_point(b, {-(1 << 30), 0}, true, map_.rect.width);
    add_clipped_point(b, {1 << 30, 1 << 30}, false, map_.rect.width);
    ASSERT_EQ(b.points.size(), 2u);
    EXPECT_EQ(b.points[0].x, 0);
    EXPECT_NEAR(b.points[0].y, (1 << 29), 2);
}

using OverlayDrawTest = MapScreen;

// Pixels of the upright kit font that the text sets.
int text_pixels(const std::string& text) {
    int n = 0;
    for (char ch : text)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 5; ++x) n += kit_font().pixel(static_cast<uint8_t>(ch), x, y);
    return n;
}

// A text file of groups of (lon, lat) points.
std::string text_overlay(const std::vector<std::vector<std::pair<double, double>>>& groups) {
    std::string s;
    char line[64];
    for (const auto& g : groups) {
        for (const auto& [lon, lat] : g) {
            std::snprintf(line, sizeof line, "%.6f %.6f\n", lon, lat);
            s += line;
        }
        s += "$\n";
    }
    return s;
}

// A binary record: the box of its points (unless one is given) and a count
// (the number of points unless one is given).
constexpr int kPointCount = -99999;
std::string record(const std::vector<std::pair<float, float>>& pts, int count = kPointCount,
                   const OverlayHeader* box = nullptr) {
    OverlayHeader h;
    for (const auto& [lon, lat] : pts) {
        h.min_longitude = std::min<double>(h.min_longitude, lon);
        h.max_longitude = std::max<double>(h.max_longitude, lon);
        h.min_latitude = std::min<double>(h.min_latitude, lat);
        h.max_latitude = std::max<double>(h.max_latitude, lat);
    }
    if (box) h = *box;
    h.count = static_cast<int16_t>(count == kPointCount ? static_cast<int>(pts.size()) : count);
    uint8_t head[kOverlayHeaderSize];
    encode_overlay_header(h, head);
    std::string s(reinterpret_cast<char*>(head), sizeof head);
    for (const auto& [lon, lat] : pts) {
        uint8_t p[8];
        put_le_float(p, lon);
        put_le_float(p + 4, lat);
        s.append(reinterpret_cast<char*>(p), 8);
    }
    return s;
}

// A square of 0.5 degrees around (-118.5, 34.5), well inside the view.
const std::vector<std::pair<double, double>> kSquare = {
    {-118.75, 34.25}, {-118.25, 34.25}, {-118.25, 34.75}, {-118.75, 34.75}, {-118.75, 34.25}};

TEST_F(OverlayDrawTest, NameAloneIsABlackSolidPolyline) {
    const std::string f = scratch("a.txt", text_overlay({kSquare}));
    write_ini("[mapfiles]\n" + f + "\n");
    redraw_map(map_);
    const Point a = to_screen(map_.view, 34.25, -118.75), b = to_screen(map_.view, 34.25, -118.25);
    for (int x = a.x; x <= b.x; ++x) EXPECT_EQ(map_pixel(x, a.y), 3) << x;
    const Point c = to_screen(map_.view, 34.5, -118.5);
    EXPECT_EQ(map_pixel(c.x, c.y), 9);  // not filled
}

TEST_F(OverlayDrawTest, PolygonFilledInItsColourAndSixteenIsZero) {
    const std::string f = scratch("a.txt", text_overlay({kSquare}));
    write_ini("[mapfiles]\n" + f + " polygon color 16\n");
    redraw_map(map_);
    const Point c = to_screen(map_.view, 34.5, -118.5);
    EXPECT_EQ(map_pixel(c.x, c.y), 0);
    write_ini("[mapfiles]\n" + f + " polygon colour 2\n");  // ignored
    redraw_map(map_);
    EXPECT_EQ(map_pixel(c.x, c.y), 9);
}

TEST_F(OverlayDrawTest, OnlyTheMapfilesSectionAndItsCommentsCut) {
    const std::string f = scratch("a.txt", text_overlay({kSquare}));
    const Point c = to_screen(map_.view, 34.5, -118.5);
    write_ini("[mapview]\n" + f + " polygon color 2\n[mapfiles]\n; " + f +
              " polygon color 2\n[title]\n" + f + " polygon color 2\n");
    redraw_map(map_);
    EXPECT_EQ(map_pixel(c.x, c.y), 9);
    write_ini("[mapfiles] trailing text\n" + f + " polygon color 2 ; color 4\n");
    redraw_map(map_);
    EXPECT_EQ(map_pixel(c.x, c.y), 2);
}

TEST_F(OverlayDrawTest, OptionalLineWaitsForTheOverlaySwitch) {
    const std::string f = scratch("a.txt", text_overlay({kSquare}));
    write_ini("[mapfiles]\noverlay " + f + " polygon color 4\n");
    const Point c = to_screen(map_.view, 34.5, -118.5);
    redraw_map(map_);
    EXPECT_EQ(map_pixel(c.x, c.y), 9);
    map_.overlay_shown = true;
    redraw_map(map_);
    EXPECT_EQ(map_pixel(c.x, c.y), 4);
}

TEST_F(OverlayDrawTest, MissingFilesAndConfigurationAreSkipped) {
    const std::string f = scratch("a.txt", text_overlay({kSquare}));
    write_ini("[mapfiles]\n" + (dir_ / "none.txt").string() + " polygon color 4\n" + f +
              " polygon color 5\n");
    redraw_map(map_);
    const Point c = to_screen(map_.view, 34.5, -118.5);
    EXPECT_EQ(map_pixel(c.x, c.y), 5);
    std::filesystem::remove(ini_);
    redraw_map(map_);
    EXPECT_EQ(map_pixel(c.x, c.y), 9);
}

// A name that is not a regular file (a pipe nobody writes to, a device
// without end, a folder) is skipped at once: the redraw neither waits on it
// nor reads for ever, and the lines after it are drawn.
TEST_F(OverlayDrawTest, OverlayThatIsNotARegularFileIsSkipped) {
    const std::string pipe = (dir_ / "pipe.txt").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string f = scratch("a.txt", text_overlay({kSquare}));
    write_ini("[mapfiles]\n" + pipe + " polyline color 4\n/dev/zero polyline color 4\n" +
              "/dev/zero symbol color 4\n" + dir_.string() + " polygon color 4\n" + f +
              " polygon color 5\n");
    redraw_map(map_);
    const Point c = to_screen(map_.view, 34.5, -118.5);
    EXPECT_EQ(map_pixel(c.x, c.y), 5);
    EXPECT_EQ(count_on_map(4), 0);
}

TEST_F(OverlayDrawTest, PolygonOnOneRowIsItsOutline) {
    const std::string f =
        scratch("a.txt", text_overlay({{{-119, 34.5}, {-118, 34.5}, {-118.5, 34.5}}}));
    write_ini("[mapfiles]\n" + f + " polygon color 4\n");
    redraw_map(map_);
    const Point a = to_screen(map_.view, 34.5, -119), b = to_screen(map_.view, 34.5, -118);
    EXPECT_EQ(count_on_map(4), b.x - a.x + 1);
}

TEST_F(OverlayDrawTest, EmptyLineIsThePointZeroZero) {
    // A view around (0, 0): the square's corner and an empty line.
    ASSERT_TRUE(set_view(map_.view, map_.rect, 2, -2, 0));
    const std::string f = scratch("a.txt", "1 1\n\n");
    write_ini("[mapfiles]\n" + f + "\n");
    redraw_map(map_);
    const Point o = to_screen(map_.view, 0, 0), p = to_screen(map_.view, 1, 1);
    EXPECT_EQ(map_pixel(o.x, o.y), 3);
    EXPECT_EQ(map_pixel(p.x, p.y), 3);
    EXPECT_EQ(map_pixel((o.x + p.x) / 2, (o.y + p.y) / 2), 3);
}

// A line longer than 254 characters is read in pieces, each piece a line of
// its own: here the second piece is a point of its own.
TEST_F(OverlayDrawTest, LongLineReadInPieces) {
    ASSERT_TRUE(set_view(map_.view, map_.rect, 2, -2, 0));
    std::string line = "1 1";
    line.resize(254, ' ');
    line += "-1 -1\n";
    const std::string f = scratch("a.txt", line);
    write_ini("[mapfiles]\n" + f + " polyline color 4\n");
    redraw_map(map_);
    const Point a = to_screen(map_.view, 1, 1), b = to_screen(map_.view, -1, -1);
    EXPECT_EQ(map_pixel(a.x, a.y), 4);
    EXPECT_EQ(map_pixel(b.x, b.y), 4);
    EXPECT_GE(count_on_map(4), std::max(b.x - a.x, b.y - a.y));  // and the line between
}

TEST_F(OverlayDrawTest, PointsAcrossTheDateLineLandInView) {
    ASSERT_TRUE(set_view(map_.view, map_.rect, 10, -10, -180));  // west edge below -180
    ASSERT_LT(map_.view.west, -185);
    const std::string f = scratch("a.txt", text_overlay({{{170, -5}, {170, 5}}}));
    const std::string g = scratch("b.bin", record({{170.f, -5.f}, {170.f, 5.f}}));
    write_ini("[mapfiles]\n" + f + " polyline color 4\n");
    redraw_map(map_);
    const Point a = to_screen(map_.view, 0, -190);
    ASSERT_TRUE(point_on_map(map_.rect, a));
    EXPECT_EQ(map_pixel(a.x, a.y), 4);
    write_ini("[mapfiles]\n" + g + " polylinebin color 5\n");
    redraw_map(map_);
    EXPECT_EQ(map_pixel(a.x, a.y), 5);
    // And east: a view over 180 draws -175 one turn east.
    ASSERT_TRUE(set_view(map_.view, map_.rect, 10, -10, 180));
    const std::string h = scratch("c.txt", text_overlay({{{-175, -5}, {-175, 5}}}));
    write_ini("[mapfiles]\n" + h + " polyline color 4\n");
    redraw_map(map_);
    const Point e = to_screen(map_.view, 0, 185);
    ASSERT_TRUE(point_on_map(map_.rect, e));
    EXPECT_EQ(map_pixel(e.x, e.y), 4);
    // The projection is as it was after the extra pass.
    const double offset = map_.view.x_offset;
    redraw_map(map_);
    EXPECT_EQ(map_.view.x_offset, offset);
}

std::string binary_square(float lon0, float lat0, float size) {
    return record({{lon0, lat0},
                   {lon0 + size, lat0},
                   {lon0 + size, lat0 + size},
                   {lon0, lat0 + size},
                   {lon0, lat0}});
}

TEST_F(OverlayDrawTest, BinaryRecordsDrawnBoxSkippedCountZeroNothing) {
    const Point c = to_screen(map_.view, 34.5, -118.5);
    // The box lies outside the view while the points are inside: the record
    // is skipped by its box alone.
    OverlayHeader away;
    away.min_longitude = 10;
    away.max_longitude = 11;
    away.min_latitude = 10;
    away.max_latitude = 11;
    const std::string lie =
        record({{-118.75f, 34.25f}, {-118.25f, 34.25f}, {-118.25f, 34.75f}}, 3, &away);
    const std::string f =
        scratch("a.bin", record({}) + lie + binary_square(-118.75f, 34.25f, 0.5f));
    write_ini("[mapfiles]\n" + f + " polygonbin color 4\n");
    redraw_map(map_);
    EXPECT_EQ(map_pixel(c.x, c.y), 4);
    const std::string g = scratch("b.bin", lie);
    write_ini("[mapfiles]\n" + g + " polygonbin color 4\n" + g + " polylinebin color 4\n");
    redraw_map(map_);
    EXPECT_EQ(count_on_map(4), 0);
    const std::string z = scratch("z.bin", record({}, 0));
    write_ini("[mapfiles]\n" + z + " polygonbin color 4\n" + z + " polylinebin color 4\n");
    redraw_map(map_);
    EXPECT_EQ(count_on_map(4), 0);
}

struct DamageCase {
    const char* name;
    int kind;  // 0 polygonbin, 1 polylinebin
    bool second_drawn;
};

class DamagedBinary : public MapScreen, public ::testing::WithParamInterface<int> {};

// A good square, then damage, then a second square that must not be drawn.
TEST_P(DamagedBinary, DrawingEndsAtTheDamage) {
    const std::string good = binary_square(-118.75f, 34.25f, 0.5f);
    const std::string later = binary_square(-117.5f, 33.5f, 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::string damage;
    switch (GetParam()) {
        case 0:
            damage = record({{-118.f, 34.f}}, -5);
            break;  // negative count
        case 1:
            damage = record({{-118.f, 34.f}, {nan, 34.f}, {-117.f, 34.f}});
            break;
        case 2:
            damage = record({{-118.f, 34.f}, {-117.f, inf}, {-117.f, 34.f}});
            break;
        case 3:
            damage = record({{-118.f, 34.f}, {-117.f, 34.f}}, 32767);  // short last record
            break;
        case 4:
            damage = good.substr(0, 20);  // ends inside a header
            break;
    }
    const std::string tail = GetParam() >= 3 ? "" : later;
    const std::string f = scratch("a.bin", good + damage + tail);
    const Point inside = to_screen(map_.view, 34.5, -118.5),
                second = to_screen(map_.view, 33.75, -117.25);
    for (const char* kind : {" polygonbin color 4\n", " polylinebin color 4\n"}) {
        write_ini("[mapfiles]\n" + f + kind);
        redraw_map(map_);
        const bool polygon = kind[2] == 'o' && kind[5] == 'g';
        if (polygon) {
            EXPECT_EQ(map_pixel(inside.x, inside.y), 4) << kind;
        }
        EXPECT_GT(count_on_map(4), 0) << kind;
        EXPECT_NE(map_pixel(second.x, second.y), 4) << kind;
        const Point corner = to_screen(map_.view, 33.5, -117.5);
        EXPECT_NE(map_pixel(corner.x, corner.y), 4) << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedBinary, ::testing::Range(0, 5));

TEST_F(OverlayDrawTest, ShortRecordPolylineDrawsThePointsThatAreThere) {
    const std::string f = scratch(
        "a.bin", record({{-118.75f, 34.5f}, {-118.25f, 34.5f}}, 4000));  // 3998 points missing
    write_ini("[mapfiles]\n" + f + " polylinebin color 4\n");
    redraw_map(map_);
    const Point a = to_screen(map_.view, 34.5, -118.75), b = to_screen(map_.view, 34.5, -118.25);
    EXPECT_EQ(count_on_map(4), b.x - a.x + 1);
}

TEST_F(OverlayDrawTest, WithoutPointBufferOnlyTextPolylinesAndSymbolsDraw) {
    map_.overlay_buffer_limit = 0;
    const std::string t = scratch("a.txt", text_overlay({kSquare}));
    const std::string b = scratch("a.bin", binary_square(-118.75f, 34.25f, 0.5f));
    const std::string s = scratch("a.sym", "-117.5 33.5 8 3\n");
    write_ini("[mapfiles]\n" + t + " polygon color 4\n" + b + " polygonbin color 4\n" + b +
              " polylinebin color 4\n");
    redraw_map(map_);
    EXPECT_EQ(count_on_map(4), 0);
    write_ini("[mapfiles]\n" + t + " polyline color 4\n" + s + " symbol color 5\n");
    redraw_map(map_);
    EXPECT_GT(count_on_map(4), 0);
    EXPECT_EQ(count_on_map(5), 49);  // the filled square of size 3
}

TEST_F(OverlayDrawTest, SmallBufferDrawsAPolygonInPieces) {
    // A ring of 400 points; the buffer may hold 40.
    std::vector<std::pair<double, double>> ring;
    for (int i = 0; i <= 400; ++i) {
        const double a = i * 2 * 3.14159265358979 / 400;
        ring.push_back({-118.5 + std::cos(a), 34.5 + 0.8 * std::sin(a)});
    }
    const std::string t = scratch("a.txt", text_overlay({ring}));
    write_ini("[mapfiles]\n" + t + " polygon color 4\n");
    redraw_map(map_);
    const int whole = count_on_map(4);
    map_.overlay_buffer_limit = 40;
    redraw_map(map_);
    const int pieces = count_on_map(4);
    EXPECT_GT(pieces, 0);
    EXPECT_LT(pieces, whole);
}

// A binary polyline longer than a small buffer is drawn in pieces, one
// segment missing between each two: every point is still drawn.
TEST_F(OverlayDrawTest, SmallBufferDrawsABinaryPolylineInPieces) {
    std::vector<std::pair<float, float>> zigzag;
    for (int i = 0; i < 300; ++i) zigzag.push_back({-119.5f + i * 0.01f, 34.0f + (i % 2) * 0.5f});
    const std::string b = scratch("z.bin", record(zigzag));
    write_ini("[mapfiles]\n" + b + " polylinebin color 4\n");
    map_.overlay_buffer_limit = 40;
    redraw_map(map_);
    for (const auto& [lon, lat] : zigzag) {
        const Point p = to_screen(map_.view, lat, lon);
        EXPECT_EQ(map_pixel(p.x, p.y), 4) << lon;
    }
}

TEST_F(OverlayDrawTest, SymbolLinesAndLabels) {
    ASSERT_GE(map_.kit.font_count(), 1);
    const std::string s = scratch("a.sym",
                                  "-118.5 34.5 8 2 BL  6 -2 Quakeville\n"
                                  "-118 34 8 2\n"           // no label
                                  "-117.5 33.5 8 2 TL x\n"  // broken label: symbol only
                                  "-117 33 8\n"             // three fields: skipped
                                  "bad line\n");
    write_ini("[mapfiles]\n" + s + " symbol color 4\n");
    redraw_map(map_);
    EXPECT_EQ(count_on_map(4), 25 * 3 + text_pixels("Quakeville"));
}

// The coastline with its values on a 1/1024 degree grid, so that the text
// file and the floats of the binary file hold the same numbers.
std::string quantised(const std::string& path) {
    std::ifstream in(path);
    std::string line, out;
    char buffer[64];
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '$') {
            out += "$\n";
            continue;
        }
        double lon = 0, lat = 0;
        std::sscanf(line.c_str(), "%lf %lf", &lon, &lat);
        std::snprintf(buffer, sizeof buffer, "%.10f %.10f\n", std::round(lon * 1024) / 1024,
                      std::round(lat * 1024) / 1024);
        out += buffer;
    }
    return out;
}

struct DataView {
    const char* file;
    double top, bottom, centre;                 // a view that shows it
    double near_top, near_bottom, near_centre;  // a close-up
    friend std::ostream& operator<<(std::ostream& o, const DataView& d) { return o << d.file; }
};

class OvlconvFiles : public MapScreen, public ::testing::WithParamInterface<DataView> {
  protected:
    // Converts a text overlay with ovlconv; the binary file's path.
    std::string convert(const std::string& text_path) {
        const std::string bin = (dir_ / "converted.bin").string();
        const std::string command = std::string(OVLCONV_PROGRAM) + " '" + text_path + "' '" + bin +
                                    "' </dev/null >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return bin;
    }
    std::vector<uint8_t> draw(const std::string& line) {
        write_ini("[mapfiles]\n" + line + "\n");
        redraw_map(map_);
        return screen_surface().pixels;
    }
};

// The binary file draws exactly the pixels of the text file it was made from.
// (The views keep every island clear of their edges: a point less than half
// a pixel beyond an edge still lands on the map's edge row, where the box of
// its record, in degrees, is already outside the view.)
TEST_P(OvlconvFiles, BinaryDrawsAsItsTextFile) {
    const DataView& d = GetParam();
    ASSERT_TRUE(set_view(map_.view, map_.rect, d.top, d.bottom, d.centre));
    const std::string text = scratch("source.txt", quantised(data_file(d.file)));
    const std::string bin = convert(text);
    const std::vector<uint8_t> polygon = draw(text + " polygon color 2");
    EXPECT_EQ(draw(bin + " polygonbin color 2"), polygon);
    const std::vector<uint8_t> polyline = draw(text + " polyline color 4");
    EXPECT_EQ(draw(bin + " polylinebin color 4"), polyline);
    EXPECT_NE(polygon, polyline);
    // Zoomed in, most records are skipped by their boxes; the rest still
    // draw as the text does.
    ASSERT_TRUE(set_view(map_.view, map_.rect, d.near_top, d.near_bottom, d.near_centre));
    const std::vector<uint8_t> near = draw(text + " polyline color 4");
    EXPECT_EQ(draw(bin + " polylinebin color 4"), near);
    EXPECT_EQ(draw(bin + " polygonbin color 2"), draw(text + " polygon color 2"));
}

INSTANTIATE_TEST_SUITE_P(
    Data, OvlconvFiles,
    ::testing::Values(DataView{"coast.txt", 36.7, 32.3, -118.5, 34.3, 33.9, -118.4},
                      DataView{"islands.txt", 36.7, 32.3, -118.5, 33.5, 33.2, -118.4},
                      DataView{"fiji_islands.txt", -13, -22, 180, -16.5, -17.5, 179.5}));

}  // namespace
}  // namespace kestra::maptest
