// The map's layout, the view changes with their limits, the redraw's frame
// and background, the graticule and the scale bar.
#include "map/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "core/exit_steps.h"
#include "map/graticule.h"
#include "map/kit.h"
#include "map/symbols.h"
#include "platform/bios_text.h"
#include "platform/fonts.h"
#include "platform/text.h"
#include "tests/map/map_fixture.h"

namespace kestra::maptest {
namespace {

using LayoutTest = MapScreen;

// SetUp has already laid the map out, so these figures are what layout_map derives on a 640x480
// screen from the default settings. Both edges belong to the map: columns 6 to 505 are 500 pixels,
// rows 34 to 411 are 378.
TEST_F(LayoutTest, RectangleAspectFontAndConfiguredView) {
    const MapRect& r = map_.rect;
    EXPECT_EQ(r.left, 6);
    EXPECT_EQ(r.top, 34);
    EXPECT_EQ(r.right, 505);
    EXPECT_EQ(r.bottom, 411);
    EXPECT_DOUBLE_EQ(map_.view.pixel_aspect, 1.0);
    EXPECT_EQ(map_.kit.font_count(), 3);
    EXPECT_TRUE(map_.view.valid);
    EXPECT_DOUBLE_EQ(map_.view.top, 36.66666667);
    EXPECT_DOUBLE_EQ(map_.view.bottom, 32.33333333);
    // Only the centre longitude is pinned here, with a tolerance, since the west and east edges
    // are computed values.
    EXPECT_NEAR((map_.view.west + map_.view.east) / 2, -118.5, 1e-9);
    // Aspect factor 1: 640/480.
    ASSERT_TRUE(set_aspect_factor(map_.view_settings, 1.0));
    // The factor is stored in the settings, not in the view, so the map has to be laid out again
    // before the new aspect shows in the view, the rectangle and the symbol shapes.
    ASSERT_TRUE(layout_map(map_, false));
    EXPECT_DOUBLE_EQ(map_.view.pixel_aspect, 640.0 / 480.0);
    EXPECT_EQ(map_.rect.top, 18);
    // 0.9510565163 is the sine of 72 degrees, a corner of a five-pointed star, stretched by the
    // same pixel aspect so that the star keeps its proportions.
    EXPECT_DOUBLE_EQ(map_.symbols.star[4], 0.9510565163 * 640.0 / 480.0);
}

// Each setter accepts 30 on its own; the two together leave a view of no height, which is found
// when layout_map combines them. It then returns false and leaves one message among the exit
// messages. The scope object is created first so that it is in force when the message is added.
TEST_F(LayoutTest, InvalidConfiguredViewIsFatalWithItsMessage) {
    ExitStepsScope steps;
    ASSERT_TRUE(set_configured_top(map_.view_settings, 30));
    ASSERT_TRUE(set_configured_bottom(map_.view_settings, 30));
    EXPECT_FALSE(layout_map(map_, true));
    ASSERT_EQ(exit_messages_in_print_order().size(), 1u);
    EXPECT_EQ(exit_messages_in_print_order()[0],
              "error: invalid map view parameters: program terminated.");
}

using ZoomTest = MapScreen;

// Each step halves or doubles the height in degrees and moves the level by one, within -2 to 6.
// From 4.333 degrees, level 6 shows 4.333 / 64 = 0.068 degrees and level -2 shows 17.33.
TEST_F(ZoomTest, InSixTimesOutTwiceRestoreFromAnywhere) {
    const double span = map_.view.top - map_.view.bottom;
    for (int i = 1; i <= 6; ++i) {
        ASSERT_TRUE(zoom_in(map_, selected(), 34.0, -118.0)) << i;
        EXPECT_EQ(map_.view.zoom_level, i);
        EXPECT_NEAR(map_.view.top - map_.view.bottom, span / std::pow(2, i), 1e-9);
    }
    EXPECT_NEAR((map_.view.top + map_.view.bottom) / 2, 34.0, 1e-9);
    EXPECT_NEAR((map_.view.west + map_.view.east) / 2, -118.0, 1e-9);
    // A copy, because the refused seventh step must leave the view exactly as it was; the top edge
    // is therefore compared without a tolerance.
    const MapView before = map_.view;
    EXPECT_FALSE(zoom_in(map_, selected(), 34.0, -118.0));
    EXPECT_EQ(map_.view.top, before.top);
    EXPECT_EQ(map_.view.zoom_level, 6);
    ASSERT_TRUE(restore_view(map_, selected()));
    EXPECT_EQ(map_.view.zoom_level, 0);
    EXPECT_DOUBLE_EQ(map_.view.top, 36.66666667);
    // The restore brought the level back to 0, so two steps out are available again and the third
    // is refused.
    ASSERT_TRUE(zoom_out(map_, selected(), 34, -118));
    ASSERT_TRUE(zoom_out(map_, selected(), 34, -118));
    EXPECT_EQ(map_.view.zoom_level, -2);
    EXPECT_NEAR(map_.view.top - map_.view.bottom, span * 4, 1e-9);
    EXPECT_FALSE(zoom_out(map_, selected(), 34, -118));
    EXPECT_EQ(map_.view.zoom_level, -2);
    ASSERT_TRUE(restore_view(map_, selected()));
    EXPECT_EQ(map_.view.zoom_level, 0);
}

// A latitude that is not a number has to be refused before anything is changed or drawn. The
// picture is copied after a full redraw, so a partial repaint would show up as a difference in the
// pixels.
TEST_F(ZoomTest, FailedChangeKeepsViewScreenAndLevel) {
    redraw_map(map_);
    const std::vector<uint8_t> screen = screen_surface().pixels;
    const MapView before = map_.view;
    EXPECT_FALSE(zoom_in(map_, selected(), NAN, -118.0));
    EXPECT_EQ(screen_surface().pixels, screen);
    EXPECT_EQ(map_.view.zoom_level, 0);
    EXPECT_EQ(map_.view.west, before.west);
}

// There is no redraw_map or highlight_selected call here: zoom_in must do both itself, which is
// why it is given the selected record.
TEST_F(ZoomTest, ZoomRedrawsAndHighlights) {
    plant({quake('E', 34.0, -118.0, 50, 14)}, 0);
    ASSERT_TRUE(zoom_in(map_, selected(), 34.0, -118.0));
    const Point q = to_screen(map_.view, 34.0, -118.0);
    // The zoom centre lands in the middle of the map: half of 499 is 249.5 and half of 377 is
    // 188.5, rounded up to 250 and 189.
    EXPECT_EQ(q, (Point{250, 189}));
    // Three pixels left of the quake's centre, the picture must show the colour for the selected
    // quake.
    EXPECT_EQ(map_pixel(q.x - 3, q.y), map_screen_colour(map_, kMapColourSelectedQuake));
    // Set once the pointer has been drawn.
    EXPECT_TRUE(map_.symbols.saved);
}

using RedrawTest = MapScreen;

TEST_F(RedrawTest, FrameInBlackAndTheConfiguredBackground) {
    MapScreenColours colours{};
    colours[kMapColourBackground] = 5;
    // The map holds a pointer to this local table, so the table must outlive the redraw.
    map_.screen_colours = &colours;
    redraw_map(map_);
    const MapRect& r = map_.rect;
    const Surface& s = screen_surface();
    // The frame lies one pixel outside the map rectangle, on columns 5 and 506 and rows 33 and
    // 412, so it takes no pixel from the map itself.
    for (int x = r.left - 1; x <= r.right + 1; ++x) {
        EXPECT_EQ(s.at(x, r.top - 1), 3) << x;
        EXPECT_EQ(s.at(x, r.bottom + 1), 3) << x;
    }
    for (int y = r.top - 1; y <= r.bottom + 1; ++y) {
        EXPECT_EQ(s.at(r.left - 1, y), 3) << y;
        EXPECT_EQ(s.at(r.right + 1, y), 3) << y;
    }
    EXPECT_EQ(s.at(r.left, r.top), 5);
    EXPECT_EQ(s.at(r.right, r.bottom - 40), 5);
    EXPECT_EQ(s.at(r.right + 2, r.top), 0);  // nothing outside the frame
    // The painter is back on the whole screen.
    EXPECT_EQ(screen_painter().view_origin(), (Point{0, 0}));
}

struct LabelCase {
    double degrees;
    bool minutes;
    const char* text;
    // Lets GoogleTest name the case by its degrees when it fails.
    friend std::ostream& operator<<(std::ostream& o, const LabelCase& c) { return o << c.degrees; }
};

class GraticuleLabel : public ::testing::TestWithParam<LabelCase> {
  protected:
    MapContext map_;
};

TEST_P(GraticuleLabel, DegreesAndMinutes) {
    EXPECT_EQ(graticule_label(GetParam().degrees, GetParam().minutes), GetParam().text);
}

// The degree sign, \xF8, ends its own string piece because a hex escape takes in all the hex
// digits that follow, and the minutes would become part of it. Degrees are padded to two
// characters, and longitudes are wrapped into the half turns around 0: 190 - 360 = -170, and
// -181.5 + 360 = 178.5, or 178 degrees 30 minutes. The last case is 90.9999999996 minutes, which
// must round to 91 and not be cut to 90.
INSTANTIATE_TEST_SUITE_P(Cases, GraticuleLabel,
                         ::testing::Values(LabelCase{34.25, true,
                                                     "34\xF8"
                                                     "15'"},
                                           LabelCase{-0.5, true,
                                                     " 0\xF8"
                                                     "30'"},
                                           LabelCase{5, false, " 5\xF8"},
                                           LabelCase{-118, false, "-118\xF8"},
                                           LabelCase{190, false, "-170\xF8"},
                                           LabelCase{-181.5, true,
                                                     "178\xF8"
                                                     "30'"},
                                           LabelCase{1.51666666666, true,
                                                     " 1\xF8"
                                                     "31'"}));

// The interval is kept as whole minutes over 60: 1.51 x 60 = 90.6 becomes 91. For 0.0001 the
// result is 0 minutes, which cannot space any lines, so the graticule is hidden and the previous
// interval stays.
TEST(GraticuleIntervalTest, RoundedToMinutes) {
    MapContext map_;
    map_.graticule = GraticuleSettings{};
    set_graticule_shown(map_.graticule, true);
    set_graticule_interval(map_.graticule, 0.25);
    EXPECT_DOUBLE_EQ(map_.graticule.interval, 15.0 / 60);
    set_graticule_interval(map_.graticule, 1.51);
    EXPECT_DOUBLE_EQ(map_.graticule.interval, 91.0 / 60);
    set_graticule_interval(map_.graticule, 0.0001);
    EXPECT_FALSE(map_.graticule.shown);
    EXPECT_DOUBLE_EQ(map_.graticule.interval, 91.0 / 60);
    map_.graticule = GraticuleSettings{};
}

using GraticuleTest = MapScreen;

// Each meridian is a dotted vertical line at its longitude, drawn by
// exclusive-or: drawing the graticule a second time takes the lines away.
TEST_F(GraticuleTest, DottedMeridiansAndParallelsByExclusiveOr) {
    set_graticule_shown(map_.graticule, true);
    set_graticule_interval(map_.graticule, 0.5);
    // Labels would cover some of the dots counted below.
    map_.kit.free_map_fonts();  // lines only
    redraw_map(map_);
    const MapView& v = map_.view;
    // Both -118.5 and 34.0 are multiples of the 0.5 degree interval, so a meridian and a parallel
    // run through these positions.
    const int x = to_screen(map_.view, v.top, -118.5).x;
    const int y = to_screen(map_.view, 34.0, v.west).y;
    int lit = 0;
    // A dot is the background 9 exclusive-or 15, which is 6. The height is bottom minus top, hence
    // the inclusive bound: 378 rows give about 94 dots.
    for (int row = 0; row <= map_.rect.height; ++row) lit += map_pixel(x, row) == (9 ^ 15);
    // Mask 0x1111: one pixel in four, less where the parallels cross.
    EXPECT_NEAR(lit, (map_.rect.height + 1) / 4, 10);
    EXPECT_EQ(map_pixel(x + 1, 100), 9);
    int across = 0;
    for (int col = 0; col <= map_.rect.width; ++col) across += map_pixel(col, y) == (9 ^ 15);
    EXPECT_NEAR(across, (map_.rect.width + 1) / 4, 10);
    // redraw_map leaves the painter on the whole screen, so the map's clipping is set by hand for
    // this direct call and undone after it.
    clip_to_map(map_);
    draw_graticule(map_);
    clip_to_screen(map_);
    EXPECT_EQ(count_on_map(9 ^ 15), 0);
}

// The lines show up in colour 6 and the labels in 3, so the surplus of colour 3 in the first
// picture comes from the labels; other black parts appear in both counts.
TEST_F(GraticuleTest, LabelsInTheMapFont) {
    set_graticule_shown(map_.graticule, true);
    set_graticule_interval(map_.graticule, 1);
    redraw_map(map_);
    const int with = count_on_map(3);
    map_.kit.free_map_fonts();
    redraw_map(map_);
    const int without = count_on_map(3);
    EXPECT_GT(with, without + 100);
}

struct ScaleCase {
    double span;  // degrees of longitude
    double latitude;
    int unit;
    const char* text;
    friend std::ostream& operator<<(std::ostream& o, const ScaleCase& c) { return o << c.text; }
};

class ScaleBarTest : public ::testing::TestWithParam<ScaleCase> {
  protected:
    MapContext map_;
};

// The expected texts are worked by hand from two ninths of the map's width
// in the unit (the steps give 1, 2, 4 or 5 times a power of ten).
TEST_P(ScaleBarTest, RoundNumberAndUnit) {
    const ScaleCase& c = GetParam();
    map_.graticule = GraticuleSettings{};
    map_.rect = MapRect{}, map_.view = MapView{};
    // Only the fields the figures need are filled in, without a layout or a screen: 499 pixels
    // across the span, with the wanted latitude midway between top and bottom.
    map_.rect = map_rect_from_corners(6, 34, 505, 411);
    MapView& v = map_.view;
    v.top = c.latitude + 0.5;
    v.bottom = c.latitude - 0.5;
    v.longitude_span = c.span;
    v.x_scale = 499 / c.span;
    set_distance_unit(map_.graticule, c.unit);
    const ScaleBarFigures f = scale_bar_figures(map_);
    EXPECT_EQ(f.text, c.text);
    // The bar is the length in pixels at the middle latitude.
    double km = f.length;
    if (f.unit == kUnitMeters) km /= 1000;
    if (f.unit == kUnitMiles) km /= 0.621371192;
    if (f.unit == kUnitFeet) km /= 5280 * 0.621371192;
    const double degrees = km / (111.1950032 * std::cos(c.latitude * M_PI / 180));
    EXPECT_NEAR(f.pixels, degrees * v.x_scale, 0.5);
    map_.graticule = GraticuleSettings{};
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleBarTest,
                         ::testing::Values(
                             // 0.2222 x 2 x 92.18 km x 0.6214 = 25.5 miles: 20 miles.
                             ScaleCase{2, 34, kUnitMiles, "20 miles"},
                             // 41.0 km: 10 x 4.1, halved twice: 40 km.
                             ScaleCase{2, 34, kUnitKm, "40 km"},
                             // 0.82 km: 820 m, 500 meters.
                             ScaleCase{0.04, 34, kUnitKm, "500 meters"},
                             // 0.51 miles: 2689 feet, 2000 feet.
                             ScaleCase{0.04, 34, kUnitMiles, "2000 feet"},
                             // 4.98 km: 4 km (c above 2 halves it to 2.49 ... once more: 1.24).
                             ScaleCase{0.2430, 34, kUnitKm, "4 km"},
                             // The equator, 5 degrees: 123.5 km: 100 km.
                             ScaleCase{5, 0, kUnitKm, "100 km"},
                             ScaleCase{100, 0, kUnitKm, "2000 km"}));

using ScaleDrawTest = MapScreen;

TEST_F(ScaleDrawTest, TextInTheLowerLeftAndTheBar) {
    redraw_map(map_);
    const ScaleBarFigures f = scale_bar_figures(map_);
    EXPECT_EQ(f.text, "50 miles");
    // Row 411 / 16 - 2 = 23, column 11 - 8 / 2 = 7, by exclusive-or: the same
    // text written there again leaves the bare map.
    const std::vector<uint8_t> drawn = screen_surface().pixels;
    bios_set_cursor(23, 7);
    // Attribute 138 is 128 + 10: the high bit asks the BIOS for exclusive-or, and 10 is the
    // colour. On the background 9 the text therefore appears as 9 ^ 10 = 3, black.
    bios_put_cells(f.text, 138);
    int text = 0;
    for (int y = 23 * 16; y < 24 * 16; ++y)
        for (int x = 7 * 8; x < 15 * 8; ++x) {
            EXPECT_EQ(screen_surface().at(x, y), 9) << x << "," << y;
            // The live screen has just lost its text, so the lit pixels are counted in the copy;
            // 640 is the length of one screen row.
            text += drawn[static_cast<size_t>(y) * 640 + x] == (9 ^ 10);
        }
    EXPECT_GT(text, 50);
    // The picture with its text goes back before the bar is examined.
    screen_surface().pixels = drawn;
    // The bar's bottom edge at y0 = 23 x 16 - 34 - 1 = 333, from x0 to x0 + B.
    const int x0 = (8 * 8 - f.pixels) / 2 + 7 * 8 - 6 - 1;
    // Map row 333 is screen row 367, directly above the text cells, which start at 23 x 16 = 368.
    for (int x = x0; x <= x0 + f.pixels; ++x) EXPECT_EQ(map_pixel(x, 333), 3) << x;
    EXPECT_EQ(map_pixel(x0 + f.pixels - 1, 332), 3);  // the right half is solid
    EXPECT_NE(map_pixel(x0 + 1, 332), 3);
}

using LegendTest = MapScreen;

TEST_F(LegendTest, KindsSizesAndAgesBesideTheList) {
    AgeColourTable ages;
    // Each entry pairs an age with its colour. The count limits what is listed, so the third row
    // must stay blank.
    ages.entries[0] = {0, 12};
    ages.entries[1] = {2, 13};
    ages.count = 2;
    map_.age_colours = &ages;
    draw_legend_box(map_, 65, 14);
    // (Rows 13, 15 and 24 share their cells with the boxes' edges.)
    const char* centroid = "Centroid";
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(read_cell(14, 67 + i).character, centroid[i]);
        EXPECT_EQ(read_cell(14, 67 + i).attribute, 3);
    }
    EXPECT_EQ(read_cell(16, 65).character, 'M');
    EXPECT_EQ(read_cell(16, 70).character, 'A');
    EXPECT_EQ(read_cell(23, 67).character, 0xF2);  // magnitude 1, "\xF21"
    EXPECT_EQ(read_cell(23, 68).character, '1');
    EXPECT_EQ(read_cell(17, 73).character, 0xF2);  // the first age, "\xF2 0"
    EXPECT_EQ(read_cell(17, 75).character, '0');
    EXPECT_EQ(read_cell(18, 75).character, '2');  // the second
    EXPECT_EQ(read_cell(19, 75).character, ' ');  // no third
    // The kind symbols in the colour of age 0, the second age's in its own.
    const int cw = 8, ch = 16;
    const Surface& s = screen_surface();
    // The sample points lie in the middle of a character cell: (524, 215) in row 13 and (572, 295)
    // in row 18, the row of the second age.
    EXPECT_EQ(s.at(66 * cw - cw / 2, 13 * ch + ch / 2 - 1), 12);
    EXPECT_EQ(s.at(72 * cw - cw / 2, 18 * ch + ch / 2 - 1), 13);
    // The map rectangle is back.
    EXPECT_EQ(map_.rect.right, 505);
}

}  // namespace
}  // namespace kestra::maptest

namespace kestra::maptest {
namespace {

// Without a screen (before the video start-up, or headless tools) every
// drawing entry point is harmless.
TEST(NoScreenTest, DrawingWithoutAScreenDoesNothingHarmful) {
    MapContext map_;
    // An earlier test may have left a screen open, so it is closed first. layout_map is not used;
    // the rectangle and view are set by hand.
    close_screen();
    map_.rect = map_rect_from_corners(6, 34, 505, 411);
    ASSERT_TRUE(set_view(map_.view, map_.rect, 36, 32, -118));
    redraw_map(map_);
    highlight_selected(map_, nullptr, true);
    // No quake records have been attached to this map, so index 0 has nothing behind it either.
    plot_quake(map_, 0);
    draw_legend_box(map_, 65, 14);
    // The view changes keep their results without a screen: a centre that is not a number is still
    // refused, while a valid zoom and the restore succeed.
    EXPECT_FALSE(zoom_in(map_, nullptr, NAN, 0));
    EXPECT_TRUE(zoom_in(map_, nullptr, 34, -118));
    EXPECT_TRUE(restore_view(map_, nullptr));
}

}  // namespace
}  // namespace kestra::maptest
