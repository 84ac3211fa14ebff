// Pixel tests of the drawing primitives on small surfaces.
#include "platform/painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestra {
namespace {

// A surface pictured as text: '.' for colour 0, '#' for colour 15, other
// colours as hexadecimal digits.
std::string picture(const Surface& s, int x0, int y0, int x1, int y1) {
    std::string out;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const int c = s.at(x, y);
            // Masking with 15 keeps the index inside the sixteen digits, so a stray colour of 16
            // or more still prints. Colour 16 would show as '0', which differs from the '.' of a
            // true colour 0.
            out += c == 0 ? '.' : c == 15 ? '#' : "0123456789ABCDEF"[c & 15];
        }
        // The last row ends in a newline too, as in rows(), so the two strings compare equal. A
        // test that expects a single row from a plain literal has to add the "\n" itself.
        out += '\n';
    }
    return out;
}

std::string rows(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) (out += l) += '\n';
    return out;
}

// The tests count on the state of a new painter: colour 15, replace mode, solid fill and a clip
// region of the full 32 by 24 surface. The surface is declared before the painter that draws on
// it, so it is destroyed after it.
struct Fixture : ::testing::Test {
    Fixture() {
        init_surface(s, 32, 24, 16);
        p = std::make_unique<Painter>(s);
    }
    Surface s;
    std::unique_ptr<Painter> p;
};

using PainterTest = Fixture;

TEST_F(PainterTest, FilledCircleOfSevenPixels) {
    // Both corners of the box belong to the shape, so 0 to 6 gives seven pixels. The picture takes
    // in row and column 7 as well, to catch a shape that spills over by one.
    p->ellipse(Fill::filled, 0, 0, 6, 6);
    EXPECT_EQ(picture(s, 0, 0, 7, 7), rows({"..###...", ".#####..", "#######.", "#######.",
                                            "#######.", ".#####..", "..###...", "........"}));
}

TEST_F(PainterTest, OutlineCircleIsTheBoundaryOfTheFilledOne) {
    p->ellipse(Fill::outline, 0, 0, 6, 6);
    EXPECT_EQ(picture(s, 0, 0, 6, 6),
              rows({"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."}));
}

TEST_F(PainterTest, EllipseTouchesEveryEdgeOfItsBox) {
    p->ellipse(Fill::outline, 3, 2, 20, 9);
    // Each flag turns true once a pixel lies on that side of the box. The range check inside the
    // loop catches an ellipse that is too large, the flags one that is too small.
    bool left = false, right = false, top = false, bottom = false;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (s.at(x, y)) {
                EXPECT_TRUE(x >= 3 && x <= 20 && y >= 2 && y <= 9) << x << "," << y;
                left |= x == 3;
                right |= x == 20;
                top |= y == 2;
                bottom |= y == 9;
            }
    EXPECT_TRUE(left && right && top && bottom);
}

// The box has even sides, 26 by 16, so no row or column is its own mirror image. Mirrored
// coordinates add up to the sum of the box's ends: 2 + 27 = 29 across and 1 + 16 = 17 down.
TEST_F(PainterTest, EllipseIsSymmetric) {
    p->ellipse(Fill::filled, 2, 1, 27, 16);
    for (int y = 1; y <= 16; ++y)
        for (int x = 2; x <= 27; ++x) {
            EXPECT_EQ(s.at(x, y), s.at(29 - x, y));
            EXPECT_EQ(s.at(x, y), s.at(x, 17 - y));
        }
}

TEST_F(PainterTest, RectangleOutlineAndFill) {
    p->set_colour(4);
    p->rectangle(Fill::outline, 5, 3, 1, 1);  // corners in any order
    EXPECT_EQ(picture(s, 0, 0, 6, 4),
              rows({".......", ".44444.", ".4...4.", ".44444.", "......."}));
    p->set_colour(2);
    // A rectangle with equal y values is one row high, not empty. It fills columns 2 to 4 and must
    // leave the border pixels at 1 and 5 in colour 4.
    p->rectangle(Fill::filled, 2, 2, 4, 2);
    EXPECT_EQ(picture(s, 0, 2, 6, 2), rows({".42224."}));
}

TEST_F(PainterTest, LineEndsAreBothDrawnAndPositionMoves) {
    p->move_to(0, 0);
    p->line_to(4, 2);
    // There is one pixel per column, as x is the longer axis. The exact heights at x = 1 and x = 3
    // are 0.5 and 1.5, and the expected picture fixes how such ties go: to rows 1 and 2.
    EXPECT_EQ(picture(s, 0, 0, 5, 2), rows({"#.....", ".##...", "...##."}));
    EXPECT_EQ(p->position(), (Point{4, 2}));
}

struct StyleCase {
    uint16_t style;
    // Twenty pixels are more than the 16 bits of a style, so the repeat is tested too: with
    // 0x8000, pixels 0 and 16 are both lit by bit 15.
    const char* expected;  // pixels 0..19 of a line along row 0
};

class LineStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(LineStyleTest, PatternFromBit15) {
    Surface s;
    init_surface(s, 20, 1, 16);
    Painter p(s);
    p.set_line_style(GetParam().style);
    p.line(0, 0, 19, 0);
    EXPECT_EQ(picture(s, 0, 0, 19, 0), std::string(GetParam().expected) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Styles, LineStyleTest,
                         ::testing::Values(StyleCase{0xFFFF, "####################"},
                                           StyleCase{0xF0F0, "####....####....####"},
                                           StyleCase{0x8000, "#...............#..."},
                                           StyleCase{0xAAAA, "#.#.#.#.#.#.#.#.#.#."},
                                           StyleCase{0x0000, "...................."},
                                           StyleCase{0x0001, "...............#...."}));

TEST_F(PainterTest, LineStyleRunsOnAcrossLinesAndRestartsWhenSet) {
    Surface one;
    init_surface(one, 32, 1, 16);
    Painter a(one);
    a.set_line_style(0xE4C0);
    a.line(0, 0, 31, 0);
    p->set_line_style(0xE4C0);
    p->move_to(0, 0);
    p->line_to(6, 0);  // 7 pixels
    // The move must not restart the pattern: pixel 7 has to take bit 8 of the style, which is 0. A
    // restart would take bit 15 and light it. The 7 and 25 pixels together make up the 32 of the
    // single line.
    p->move_to(7, 0);
    p->line_to(31, 0);
    EXPECT_EQ(picture(s, 0, 0, 31, 0), picture(one, 0, 0, 31, 0));
    p->set_line_style(0x8000);
    p->line(0, 2, 3, 2);
    EXPECT_EQ(picture(s, 0, 2, 3, 2), "#...\n");
}

TEST_F(PainterTest, ViewportMovesTheOriginAndClips) {
    p->set_viewport(10, 5, 19, 14);
    p->set_pixel(0, 0);
    p->set_pixel(-1, 0);
    // This lands on screen column 20, one past the viewport's last column, 19.
    p->set_pixel(10, 0);
    EXPECT_EQ(s.at(10, 5), 15);
    EXPECT_EQ(s.at(9, 5), 0);
    EXPECT_EQ(s.at(20, 5), 0);
    p->rectangle(Fill::filled, -100, -100, 100, 100);
    int count = 0;
    for (uint8_t v : s.pixels) count += v != 0;
    // The viewport's corners are inclusive: columns 10 to 19 and rows 5 to 14 make 10 by 10
    // pixels.
    EXPECT_EQ(count, 100);
    EXPECT_EQ(p->get_pixel(0, 0), 15);
    // View (-1, 0) is screen (9, 5), which exists on the surface, yet it reads as -1 because it
    // lies outside the clip region.
    EXPECT_EQ(p->get_pixel(-1, 0), -1);
    p->reset_viewport();
    EXPECT_EQ(p->view_origin(), (Point{0, 0}));
    EXPECT_EQ(p->clip_region(), (PixelRect{0, 0, 31, 23}));
}

TEST_F(PainterTest, ClippedLineKeepsTheUnclippedPixels) {
    // The same lines on a big surface without clipping are the oracle.
    Surface big;
    init_surface(big, 400, 400, 16);
    Painter ref(big);
    // With the origin in the middle of the 400 by 400 surface, view coordinates from -200 to 199
    // fit, so none of the lines below is cut on the reference.
    ref.set_view_origin(200, 200);
    const int lines[][4] = {
        {-150, -40, 180, 60}, {5, -190, 9, 190}, {-3, 7, 40, -30}, {31, 0, 0, 23}};
    for (auto& l : lines) {
        ref.line(l[0], l[1], l[2], l[3]);
        p->line(l[0], l[1], l[2], l[3]);
    }
    // The stepping of a cut line has to match the whole line pixel for pixel. Starting afresh from
    // a rounded point on the clip edge could shift some pixels by one.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(s.at(x, y), big.at(x + 200, y + 200)) << x << "," << y;
}

// The ends are 4,000,000,000 apart, more than a 32-bit int can hold, and a walk over every pixel
// of the line would take billions of steps.
TEST_F(PainterTest, HugeCoordinatesAreClippedQuickly) {
    p->line(-2000000000, 10, 2000000000, 10);
    p->line(-2000000000, -2000000000, 2000000000, 2000000000);
    for (int x = 0; x < 32; ++x) EXPECT_EQ(s.at(x, 10), 15);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(s.at(i, i), 15);
}

TEST_F(PainterTest, HugeShapesCostOnlyTheirVisiblePart) {
    p->ellipse(Fill::filled, -1000000000, -1000000000, 1000000000, 1000000000);
    for (uint8_t v : s.pixels) ASSERT_EQ(v, 15);
    p->set_colour(2);
    // From INT32_MIN to INT32_MAX there are 2^32 columns, so even the width of this rectangle does
    // not fit in 32 bits.
    p->rectangle(Fill::filled, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    for (uint8_t v : s.pixels) ASSERT_EQ(v, 2);
    p->set_colour(0);
    p->ellipse(Fill::outline, -1000000000, -1000000000, 1000000000, 1000000000);
    for (uint8_t v : s.pixels) ASSERT_EQ(v, 2);  // the outline is far outside
    // Adding this origin to the coordinates below leaves the int range: x becomes twice INT32_MAX
    // in the first call. Such points must count as off the surface and must not wrap round to
    // somewhere on it.
    p->set_view_origin(INT32_MAX, INT32_MIN);
    p->set_pixel(INT32_MAX, INT32_MAX);
    p->set_pixel(INT32_MIN, INT32_MIN);
    EXPECT_EQ(p->get_pixel(INT32_MAX, 0), -1);
    p->set_view_origin(0, 0);
    const Point far[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}};
    p->polygon(Fill::filled, far);
    p->polyline(far);
    // The requested area is far too large to allocate, and the expected answer is an image with no
    // pixels.
    EXPECT_EQ(p->get_image(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX).pixels.size(), 0u);
}

// The polygon has to include its right column, 20, and its bottom row, 15. A scan conversion that
// leaves out the far edges, as is common for adjoining polygons, would fail here.
TEST_F(PainterTest, FilledPolygonOfARectangleIsTheRectangle) {
    Surface r;
    init_surface(r, 32, 24, 16);
    Painter pr(r);
    pr.rectangle(Fill::filled, 3, 4, 20, 15);
    const Point pts[] = {{3, 4}, {20, 4}, {20, 15}, {3, 15}};
    p->polygon(Fill::filled, pts);
    EXPECT_EQ(s.pixels, r.pixels);
}

TEST_F(PainterTest, FilledTriangleCoversItsEdges) {
    const Point pts[] = {{1, 1}, {21, 5}, {6, 20}};
    p->set_colour(1);
    p->polygon(Fill::outline, pts);
    Surface filled;
    init_surface(filled, 32, 24, 16);
    Painter pf(filled);
    pf.polygon(Fill::filled, pts);
    // The check runs one way only: a pixel on the outline must be filled, while filled pixels off
    // the outline are expected. The colours differ, 1 against 15, so the outline is tested for
    // being non-zero.
    for (size_t i = 0; i < s.pixels.size(); ++i) {
        if (s.pixels[i]) {
            EXPECT_EQ(filled.pixels[i], 15) << i;
        }
    }
    EXPECT_EQ(filled.at(9, 9), 15);  // inside
    EXPECT_EQ(filled.at(25, 20), 0);
}

TEST_F(PainterTest, OutlinePolygonWritesEachVertexOnce) {
    const Point pts[] = {{2, 2}, {12, 2}, {12, 9}, {2, 9}};
    p->set_write_mode(WriteMode::exclusive_or);
    p->polygon(Fill::outline, pts);
    // A corner written by both of its edges would come out as 15 ^ 15 = 0.
    EXPECT_EQ(s.at(2, 2), 15);
    EXPECT_EQ(s.at(12, 9), 15);
    EXPECT_EQ(s.at(7, 2), 15);
    EXPECT_EQ(s.at(7, 5), 0);
}

// Drawing any shape twice in exclusive-or mode leaves the screen unchanged.
struct XorCase {
    const char* name;
    // A plain function pointer accepts only lambdas without captures, so the cases below use
    // constants and the namespace-level star.
    void (*draw)(Painter&);
};

class XorTwiceTest : public ::testing::TestWithParam<XorCase> {};

TEST_P(XorTwiceTest, RestoresTheScreen) {
    Surface s;
    init_surface(s, 48, 40, 16);
    // Since 7 and 16 share no factor, the background runs through all 16 colours (0, 7, 14, 5 and
    // so on). On a blank one, a shape that merely cleared its pixels would pass as restored.
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<uint8_t>((i * 7) % 16);
    const std::vector<uint8_t> before = s.pixels;
    Painter p(s);
    p.set_colour(9);
    p.set_write_mode(WriteMode::exclusive_or);
    GetParam().draw(p);
    // Without this check, a shape that draws nothing would pass the test.
    EXPECT_NE(s.pixels, before) << GetParam().name;
    GetParam().draw(p);
    EXPECT_EQ(s.pixels, before) << GetParam().name;
}

// The star is concave: row 35, for example, crosses its two lower points as separate spans with a
// gap between them.
const Point kStar[] = {{24, 2},  {30, 18}, {46, 18}, {33, 27}, {38, 38},
                       {24, 31}, {10, 38}, {15, 27}, {2, 18},  {18, 18}};

INSTANTIATE_TEST_SUITE_P(
    Shapes, XorTwiceTest,
    ::testing::Values(
        XorCase{"filled ellipse", [](Painter& p) { p.ellipse(Fill::filled, 3, 4, 40, 30); }},
        XorCase{"outline ellipse", [](Painter& p) { p.ellipse(Fill::outline, 3, 4, 40, 30); }},
        XorCase{"thin ellipse", [](Painter& p) { p.ellipse(Fill::outline, 3, 4, 40, 5); }},
        XorCase{"filled star", [](Painter& p) { p.polygon(Fill::filled, kStar); }},
        XorCase{"outline star", [](Painter& p) { p.polygon(Fill::outline, kStar); }},
        XorCase{"styled star",
                [](Painter& p) {
                    // The style is set inside the drawing function so that both drawings start at
                    // bit 15. Set once outside, the second would go on from where the first
                    // stopped and could miss pixels it has to restore.
                    p.set_line_style(0xF3F3);
                    p.polygon(Fill::outline, kStar);
                }},
        XorCase{"rectangle", [](Painter& p) { p.rectangle(Fill::outline, 1, 1, 30, 20); }},
        XorCase{"two-colour star", [](Painter& p) { p.polygon_two_colour(kStar, true, 3, 12); }},
        XorCase{"two-colour ellipse",
                [](Painter& p) { p.ellipse_two_colour(5, 5, 30, 25, true, 3, 12); }},
        XorCase{"polyline", [](Painter& p) { p.polyline(kStar); }},
        XorCase{"styled polyline",
                [](Painter& p) {
                    p.set_line_style(0xF3F3);
                    p.polyline(kStar);
                }}),
    [](const auto& param_info) {
        std::string n = param_info.param.name;
        // GoogleTest allows only letters, digits and underscores in a parameterised test's name,
        // so "two-colour star" becomes "two_colour_star".
        for (char& c : n)
            if (c == ' ' || c == '-') c = '_';
        return n;
    });

TEST_F(PainterTest, StyledPolylineRunsThePatternOnWithoutRepeatingVertices) {
    Surface one;
    init_surface(one, 32, 24, 16);
    Painter a(one);
    a.set_line_style(0xCCCC);
    a.line(0, 3, 20, 3);
    p->set_line_style(0xCCCC);
    // The inner vertices 7 and 13 each end one segment and begin the next, but may use up only one
    // bit of the pattern. Counting them twice would shift the rest against the single line.
    const Point pts[] = {{0, 3}, {7, 3}, {13, 3}, {20, 3}};
    p->polyline(pts);
    EXPECT_EQ(picture(s, 0, 3, 20, 3), picture(one, 0, 3, 20, 3));
}

TEST_F(PainterTest, TwoColourShapesSplitOutlineAndInside) {
    p->ellipse_two_colour(0, 0, 6, 6, true, 3, 12);
    // Both colours come from the arguments: the painter's own colour, 15, must not appear.
    EXPECT_EQ(picture(s, 0, 0, 6, 6),
              rows({"..333..", ".3CCC3.", "3CCCCC3", "3CCCCC3", "3CCCCC3", ".3CCC3.", "..333.."}));
    const Point sq[] = {{10, 0}, {14, 0}, {14, 4}, {10, 4}};
    p->polygon_two_colour(sq, true, 1, 2);
    EXPECT_EQ(picture(s, 10, 0, 14, 4), rows({"11111", "12221", "12221", "12221", "11111"}));
}

TEST_F(PainterTest, FillMaskLeavesZeroBitsAlone) {
    // There is one byte per row with its highest bit leftmost: 0xAA gives "#.#." and 0x55 in the
    // next row gives ".#.#".
    p->set_fill_mask({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
    p->rectangle(Fill::filled, 0, 0, 3, 1);
    EXPECT_EQ(picture(s, 0, 0, 3, 1), rows({"#.#.", ".#.#"}));
    p->set_solid_fill();
    p->rectangle(Fill::filled, 0, 3, 3, 3);
    EXPECT_EQ(picture(s, 0, 3, 3, 3), rows({"####"}));
}

TEST_F(PainterTest, SavedRectangleIsPutBack) {
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<uint8_t>(i % 13);
    const std::vector<uint8_t> before = s.pixels;
    p->set_view_origin(4, 3);
    const Image img = p->get_image(2, 2, 9, 7);
    EXPECT_EQ(img.width, 8);
    EXPECT_EQ(img.height, 6);
    // With the origin at (4, 3), view (2, 2) is screen (6, 5), the image's first pixel. Both
    // corners are included, hence 8 by 6.
    EXPECT_EQ(img.pixels[0], s.at(6, 5));
    p->rectangle(Fill::filled, 2, 2, 9, 7);
    p->put_image(2, 2, img);
    EXPECT_EQ(s.pixels, before);
    p->put_image(2, 2, img, WriteMode::exclusive_or);
    // The image meets its own pixels here, and a value combined with itself by exclusive-or is 0.
    // The background at this pixel is 166 % 13 = 10, so the zero does come from the drawing.
    EXPECT_EQ(s.at(6, 5), 0);
    p->put_image(2, 2, img, WriteMode::exclusive_or);
    EXPECT_EQ(s.pixels, before);
}

TEST_F(PainterTest, ImageOffTheScreenReadsZeroAndClips) {
    s.pixels.assign(s.pixels.size(), 5);
    const Image img = p->get_image(-2, -2, 1, 1);
    EXPECT_EQ(img.pixels[0], 0);
    // The image is 4 by 4, and its last pixel is view (1, 1), on the surface. The first, at (-2,
    // -2), is off it.
    EXPECT_EQ(img.pixels[15], 5);
    p->put_image(30, 22, img);  // mostly off the screen; must not write outside
    // Only the image's top-left 2 by 2 pixels land on the surface, and they are the zeros read
    // from off the screen. The 5 turning into 0 shows that colour 0 is written like any other, not
    // skipped.
    EXPECT_EQ(s.at(31, 23), 0);
}

TEST_F(PainterTest, StateSaverRestores) {
    {
        // The saver puts the state back when the block ends, so the checks have to come after the
        // closing brace.
        PainterStateSaver keep(*p);
        p->set_colour(4);
        p->set_viewport(1, 1, 5, 5);
        p->set_write_mode(WriteMode::exclusive_or);
    }
    EXPECT_EQ(p->colour(), 15);
    EXPECT_EQ(p->write_mode(), WriteMode::replace);
    EXPECT_EQ(p->clip_region(), (PixelRect{0, 0, 31, 23}));
}

TEST(SurfaceTest, ColoursAreLimitedToTheMode) {
    Surface s;
    init_surface(s, 4, 1, 2);
    Painter p(s);
    p.set_colour(15);
    p.set_pixel(0, 0);
    EXPECT_EQ(s.at(0, 0), 1);
}

TEST(SurfaceTest, SixBitLevelsScaleToFullRange) {
    EXPECT_EQ(to_rgb8({0, 42, 63}), (Rgb8{0, 170, 255}));
    // The results are rounded to the nearest level: 62 * 255 / 63 is about 250.95 and must give
    // 251, where cutting off the fraction would give 250.
    EXPECT_EQ(to_rgb8({21, 1, 62}), (Rgb8{85, 4, 251}));
}

}  // namespace
}  // namespace kestra
