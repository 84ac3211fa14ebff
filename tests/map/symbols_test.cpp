// Quake symbols, the selected-quake pointer and the overlay symbols.
#include <gtest/gtest.h>

#include <ostream>

#include "map/symbols.h"
#include "tests/map/map_fixture.h"

namespace kestra::maptest {
namespace {

struct SizeCase {
    char kind;
    int tenths;
    double aspect;
    SymbolSize size;
    friend std::ostream& operator<<(std::ostream& o, const SizeCase& c) {
        return o << c.kind << c.tenths << "@" << c.aspect;
    }
};

class SymbolSizeTest : public ::testing::TestWithParam<SizeCase> {
  protected:
    void SetUp() override { map_.rect = MapRect{}, map_.view = MapView{}; }

    MapContext map_;
};

TEST_P(SymbolSizeTest, ByKindAndMagnitude) {
    const SizeCase& c = GetParam();
    map_.view.pixel_aspect = c.aspect;
    EXPECT_EQ(quake_symbol_size(map_.view.pixel_aspect, c.kind, c.tenths), c.size);
}

INSTANTIATE_TEST_SUITE_P(Table, SymbolSizeTest,
                         ::testing::Values(
                             // Centroid: side 2m + 1, 13 made 12, width scaled by the aspect.
                             SizeCase{'C', 64, 1.0, {12, 12}}, SizeCase{'C', 50, 1.0, {11, 11}},
                             SizeCase{'C', 70, 1.0, {15, 15}}, SizeCase{'C', 30, 1.5, {11, 7}},
                             // Epicentre: m + 1, height divided by the aspect from 4 on.
                             SizeCase{'E', 25, 1.0, {3, 3}}, SizeCase{'E', 50, 1.0, {6, 6}},
                             SizeCase{'E', 50, 0.75, {6, 8}}, SizeCase{'E', 20, 0.5, {3, 3}},
                             SizeCase{'E', 30, 0.5, {4, 8}},
                             // No magnitude (below -9 tenths) is sized as 2.0.
                             SizeCase{'E', -99, 1.0, {3, 3}}, SizeCase{'E', -10, 1.0, {3, 3}},
                             SizeCase{'C', -99, 1.0, {5, 5}}, SizeCase{'G', -99, 1.0, {3, 3}},
                             // -0.9 is truncated toward zero to 0.
                             SizeCase{'E', -9, 1.0, {1, 1}}, SizeCase{'G', 47, 1.0, {5, 5}},
                             // Any other kind, and the height raised to 1.
                             SizeCase{'X', 50, 1.0, {3, 3}}, SizeCase{'C', 0, 0.5, {1, 1}}));

using QuakeSymbolTest = MapScreen;

TEST_F(QuakeSymbolTest, DrawnUpToTheRightAndBottomEdges) {
    const MapRect& r = map_.rect;
    clip_to_map(map_);
    struct {
        int x, y;
        bool drawn;
    } cases[] = {{r.width, r.height, true}, {0, 0, true},   {r.width + 1, 5, false},
                 {5, r.height + 1, false},  {-1, 5, false}, {5, -1, false}};
    for (const auto& c : cases) EXPECT_EQ(draw_quake_symbol(map_, c.x, c.y, 40, 12, 'E'), c.drawn);
    EXPECT_FALSE(draw_quake_symbol(map_, 50, 50, 40, 12, 'M'));
    clip_to_screen(map_);
}

TEST_F(QuakeSymbolTest, HollowAboveColour127) {
    redraw_map(map_);
    clip_to_map(map_);
    const int background = map_pixel(100, 100);
    ASSERT_TRUE(draw_quake_symbol(map_, 100, 100, 60, 200, 'E'));
    ASSERT_TRUE(draw_quake_symbol(map_, 200, 100, 60, 200, 'C'));
    ASSERT_TRUE(draw_quake_symbol(map_, 300, 100, 60, 200, 'G'));
    ASSERT_TRUE(draw_quake_symbol(map_, 100, 200, 60, 12, 'E'));
    ASSERT_TRUE(draw_quake_symbol(map_, 200, 200, 60, 12, 'C'));
    ASSERT_TRUE(draw_quake_symbol(map_, 300, 200, 60, 12, 'G'));
    clip_to_screen(map_);
    for (int x : {100, 200, 300}) {
        EXPECT_EQ(map_pixel(x, 100), background) << x;
        EXPECT_EQ(map_pixel(x, 200), 12) << x;
    }
    // The outlines are black: the epicentre of magnitude 6 reaches 7 pixels
    // left of its centre, the diamond 7 pixels up.
    EXPECT_EQ(map_pixel(93, 100), 3);
    EXPECT_EQ(map_pixel(300, 93), 3);
    EXPECT_EQ(map_pixel(92, 100), background);
}

TEST_F(QuakeSymbolTest, DiamondFillIsTheRhombusOfItsHalfSize) {
    redraw_map(map_);
    clip_to_map(map_);
    ASSERT_TRUE(draw_quake_symbol(map_, 50, 50, 40, 12, 'G'));  // half-size 5
    clip_to_screen(map_);
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            const int d = std::abs(dx) + std::abs(dy);
            const int c = map_pixel(50 + dx, 50 + dy);
            if (d > 5) {
                EXPECT_NE(c, 12) << dx << "," << dy;
            }
            if (d < 5) {
                EXPECT_EQ(c, 12) << dx << "," << dy;
            }
        }
}

TEST_F(QuakeSymbolTest, StarScaledByThePixelAspect) {
    scale_star_table(map_.symbols, 1.5);
    EXPECT_DOUBLE_EQ(map_.symbols.star[4], 0.9510565163 * 1.5);
    EXPECT_DOUBLE_EQ(map_.symbols.star[5], -0.3090169944);
    scale_star_table(map_.symbols, 1.5);  // from the unit star again, not compounded
    EXPECT_DOUBLE_EQ(map_.symbols.star[4], 0.9510565163 * 1.5);
}

using PointerTest = MapScreen;

TEST_F(PointerTest, RemovingThePointerPutsTheMapBack) {
    plant({quake('E', 34.5, -118.5, 40, 14), quake('C', 34.0, -117.9, 52, 13)}, 1);
    redraw_map(map_);
    const std::vector<uint8_t> before = screen_surface().pixels;
    highlight_selected(map_, selected(), true);
    const Point q = to_screen(map_.view, 34.0, -117.9);
    // The arrow's tip is on the quake; the star shows left of it.
    EXPECT_EQ(map_pixel(q.x - 2, q.y + 1), map_screen_colour(map_, kMapColourSelectedQuake));
    EXPECT_EQ(map_pixel(q.x + 2, q.y + 6), 15);  // inside the arrow
    EXPECT_NE(screen_surface().pixels, before);
    highlight_selected(map_, selected(), false);
    EXPECT_EQ(screen_surface().pixels, before);
    // Moving the selection moves the pointer and puts back what lay under it.
    highlight_selected(map_, selected(), true);
    quakes_.selection = 0;
    highlight_selected(map_, selected(), true);
    const Point p = to_screen(map_.view, 34.5, -118.5);
    EXPECT_EQ(map_pixel(p.x + 2, p.y + 6), 15);
    EXPECT_EQ(map_pixel(q.x + 2, q.y + 6),
              before[(map_.rect.top + q.y + 6) * 640 + map_.rect.left + q.x + 2]);
}

TEST_F(PointerTest, OffTheMapSaysSoInTheDataPanel) {
    plant({quake('E', 34.5, -118.5, 40, 14), quake('E', 50.0, -100.0, 40, 14)}, 1);
    redraw_map(map_);
    highlight_selected(map_, selected(), true);
    const int rows = text_metrics().rows;
    const char* off = "off";
    const char* map = "map";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read_cell(rows - 4, 60 + i).character, off[i]);
        EXPECT_EQ(read_cell(rows - 3, 60 + i).character, map[i]);
        EXPECT_EQ(read_cell(rows - 4, 60 + i).attribute, 3);
    }
    EXPECT_FALSE(map_.symbols.saved);
    quakes_.selection = 0;
    highlight_selected(map_, selected(), true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read_cell(rows - 4, 60 + i).character, ' ');
        EXPECT_EQ(read_cell(rows - 3, 60 + i).character, ' ');
    }
}

TEST_F(PointerTest, NothingSelectedDrawsNothing) {
    plant({quake('E', 34.5, -118.5, 40, 14)}, 3);
    redraw_map(map_);
    const std::vector<uint8_t> before = screen_surface().pixels;
    highlight_selected(map_, selected(), true);
    EXPECT_EQ(screen_surface().pixels, before);
}

TEST_F(PointerTest, PlotQuakeWrapsAndHonoursTheBlanker) {
    ASSERT_TRUE(set_view(map_.view, map_.rect, 20, -20, -170));  // about -195 to -145
    plant({quake('E', 0, 179, 50, 12)});
    redraw_map(map_);
    const Point wrapped = to_screen(map_.view, 0, -181);
    ASSERT_TRUE(point_on_map(map_.rect, wrapped));
    // The full plot draws the quake one turn west too.
    EXPECT_EQ(map_pixel(wrapped.x, wrapped.y), 12);
    // (A quake that arrives while the screen is blanked is not plotted: the
    // screen's own decision, tests/ui/message_reactions_test.cpp.)
    quakes_.records[0].colour = 13;
    plot_quake(map_, 0);
    EXPECT_EQ(map_pixel(wrapped.x, wrapped.y), 13);
    plot_quake(map_, 5);  // no such record: nothing
}

// Pixels of colour 3 in the 41x41 square around (50, 50) on a cleared map.
int symbol_pixels(MapContext& map_, int kind, int size) {
    Painter& p = screen_painter();
    clip_to_map(map_);
    p.set_colour(0);
    p.rectangle(Fill::filled, 0, 0, 100, 100);
    p.set_colour(3);
    draw_map_symbol(kind, size, 50, 50);
    clip_to_screen(map_);
    int n = 0;
    for (int y = 30; y <= 70; ++y)
        for (int x = 30; x <= 70; ++x) n += map_pixel_of(map_.rect, x, y) == 3;
    return n;
}

using MapSymbolTest = MapScreen;

TEST_F(MapSymbolTest, OutsideTheKindsNothing) {
    clip_to_map(map_);
    EXPECT_EQ(draw_map_symbol(0, 3, 50, 50), 0);
    EXPECT_EQ(draw_map_symbol(24, 3, 50, 50), 0);
    EXPECT_EQ(draw_map_symbol(5, -1, 50, 50), 0);
    clip_to_screen(map_);
    for (int kind : {0, 24, -3}) EXPECT_EQ(symbol_pixels(map_, kind, 4), 0) << kind;
    EXPECT_EQ(symbol_pixels(map_, 3, -1), 0);
}

TEST_F(MapSymbolTest, PixelCountsOfTheSimpleShapes) {
    const int s = 6;
    struct {
        int kind, pixels;
    } cases[] = {
        {1, 1},                          // dot
        {2, 4 * s + 1},                  // plus
        {3, 4 * s + 1},                  // cross
        {4, 8 * s},                      // square outline
        {5, 8 * s + 1},                  // and the dot inside it
        {6, 8 * s + 4 * s + 1 - 4},      // plus meets the square at 4 pixels
        {8, (2 * s + 1) * (2 * s + 1)},  // filled square
        {9, 4 * s},                      // diamond
        {10, 4 * s + 1},                 // and its dot
        {12, 2 * s * s + 2 * s + 1},     // thick slash: 2s + 1 whole diagonals
        {13, 8 * s + 4 * s - 4},         // square and diamond touch at 4 pixels
        {15, 0},                         // checked below
    };
    for (const auto& c : cases) {
        if (c.kind == 15) continue;
        EXPECT_EQ(symbol_pixels(map_, c.kind, s), c.pixels) << "kind " << c.kind;
    }
    // The solid triangle covers the outline triangle and everything inside.
    EXPECT_GT(symbol_pixels(map_, 15, s), symbol_pixels(map_, 14, s));
    // Size 0 is a dot for every kind built of lines through the centre.
    for (int kind : {1, 2, 3, 4, 9, 14, 22, 23}) EXPECT_EQ(symbol_pixels(map_, kind, 0), 1) << kind;
}

}  // namespace
}  // namespace kestra::maptest
