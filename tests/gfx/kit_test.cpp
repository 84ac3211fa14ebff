// The graphics kit: display types, fonts, aligned and rotated text, line
// breaking and the two-colour shapes.
#include "map/kit.h"

#include <gtest/gtest.h>

#include "platform/fonts.h"
#include "platform/screen.h"

namespace kestra {
namespace {

// A screen mode number and the display type kit_display_type must give for it; -1 stands for a
// mode the kit has no type for.
struct ModeCase {
    int mode;
    int type;
};

class KitDisplayTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(KitDisplayTest, TypeOfMode) {
    EXPECT_EQ(kit_display_type(GetParam().mode), GetParam().type);
}

// The types do not follow the order of the modes (8 gives 9, 13 gives 2), so each pair is listed
// by hand. The refused modes include gaps between accepted ones: 5 and 7 around 6, and 0x104
// between 0x103 and 0x105.
INSTANTIATE_TEST_SUITE_P(Modes, KitDisplayTest,
                         ::testing::Values(ModeCase{4, 0}, ModeCase{6, 1}, ModeCase{8, 9},
                                           ModeCase{13, 2}, ModeCase{14, 3}, ModeCase{15, 4},
                                           ModeCase{16, 5}, ModeCase{17, 6}, ModeCase{18, 7},
                                           ModeCase{19, 8}, ModeCase{0x100, 36},
                                           ModeCase{0x101, 37}, ModeCase{0x102, 38},
                                           ModeCase{0x103, 39}, ModeCase{0x105, 40},
                                           ModeCase{0, -1}, ModeCase{3, -1}, ModeCase{5, -1},
                                           ModeCase{7, -1}, ModeCase{64, -1}, ModeCase{0x104, -1}));

// Each test gets a fresh Kit, with no font loaded yet, and a newly opened screen in mode 0x12.
// Results are judged from the pixels read back from screen_surface().
struct KitFixture : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(open_screen(0x12, nullptr)); }
    void TearDown() override { close_screen(); }
    Kit kit_;
    // Bounding box of the pixels of colour c.
    static PixelRect box_of(int c) {
        // Starts inside out, so the first matching pixel sets all four edges. Right and bottom are
        // inclusive, and with no pixel of the colour the box comes back as it started, left 10000
        // and right -1.
        PixelRect r{10000, 10000, -1, -1};
        const Surface& s = screen_surface();
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (s.at(x, y) == c) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x);
                    r.bottom = std::max(r.bottom, y);
                }
        return r;
    }
};

using KitFontTest = KitFixture;

TEST_F(KitFontTest, NothingWithoutAFont) {
    EXPECT_EQ(kit_.font_count(), 0);
    EXPECT_EQ(kit_.text_width("abc"), 0);
    EXPECT_FALSE(kit_.draw_text("abc", "LT", 0, 0));
    EXPECT_FALSE(kit_.select_font(0));
}

// A second load returns 3 again rather than adding three more fonts. The orientations are 0, 90
// and 270 degrees; 180 is refused. "abcd" measures 20 because each cell is 5 pixels wide.
TEST_F(KitFontTest, LoadsThreeOrientationsOnce) {
    EXPECT_TRUE(kit_.kit_ready());
    EXPECT_EQ(kit_.load_map_font(), 3);
    EXPECT_EQ(kit_.load_map_font(), 3);
    EXPECT_TRUE(kit_.select_font(90));
    EXPECT_TRUE(kit_.select_font(270));
    EXPECT_TRUE(kit_.select_font(0));
    EXPECT_FALSE(kit_.select_font(180));
    EXPECT_EQ(kit_.text_width("abcd"), 20);
    kit_.free_map_fonts();
    EXPECT_EQ(kit_.font_count(), 0);
}

// The screen is closed here ahead of the fixture's TearDown, which then calls close_screen a
// second time.
TEST_F(KitFontTest, RefusedModeLoadsNoFont) {
    close_screen();
    kit_.forget_screen();
    EXPECT_FALSE(kit_.kit_ready());  // no screen: the kit refuses
    EXPECT_EQ(kit_.load_map_font(), 0);
}

TEST_F(KitFontTest, UprightTextIsTheGlyphs) {
    kit_.load_map_font();
    kit_.text_colour(9, 0);
    ASSERT_TRUE(kit_.draw_text("H", "LT", 100, 50));
    const BitmapFont& f = kit_font();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(screen_surface().at(100 + x, 50 + y), f.pixel('H', x, y) ? 9 : 0)
                << x << "," << y;
}

struct AlignCase {
    const char* code;
    // Measured on the text's cells, not on its lit pixels; the test adds the glyph's own margins.
    int dx, dy;  // where the text box's top-left lands relative to (x, y)
};

class KitAlignTest : public KitFixture, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(KitAlignTest, PlacesTheBox) {
    kit_.load_map_font();
    kit_.text_colour(9, 0);
    // "MMMM": 20 pixels wide; M fills its cell's full width at rows 0..6 in
    // the 5x8 font, so the pixel box is known from the glyph.
    const BitmapFont& f = kit_font();
    // The lit part of one M within its 5x8 cell, found from the font itself so that the expected
    // box does not depend on the glyph's exact shape.
    int gl = 5, gr = -1, gt = 8, gb = -1;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x)
            if (f.pixel('M', x, y)) {
                gl = std::min(gl, x);
                gr = std::max(gr, x);
                gt = std::min(gt, y);
                gb = std::max(gb, y);
            }
    kit_.draw_text("MMMM", GetParam().code, 300, 200);
    const PixelRect b = box_of(9);
    EXPECT_EQ(b.left, 300 + GetParam().dx + gl);
    EXPECT_EQ(b.top, 200 + GetParam().dy + gt);
    // 15 is the three 5-pixel cells before the last M, whose rightmost lit column is the right
    // edge of the text.
    EXPECT_EQ(b.right, 300 + GetParam().dx + 15 + gr);
    EXPECT_EQ(b.bottom, 200 + GetParam().dy + gb);
}

// The text is 20 by 8 pixels. R and B put the last column or row on the point itself, hence -19
// and -7 rather than -20 and -8: with RT at x 300 the cells cover 281 to 300. C and M go back by
// half, 10 and 4; U lands one row lower than B. An empty code acts as LT.
INSTANTIATE_TEST_SUITE_P(Codes, KitAlignTest,
                         ::testing::Values(AlignCase{"LT", 0, 0}, AlignCase{"", 0, 0},
                                           AlignCase{"CT", -10, 0}, AlignCase{"RT", -19, 0},
                                           AlignCase{"LB", 0, -7}, AlignCase{"LM", 0, -4},
                                           AlignCase{"LU", 0, -6}, AlignCase{"RB", -19, -7},
                                           AlignCase{"CM", -10, -4}));

// At 90 degrees the 20-pixel length runs up from the point, y 200 to 181, and the 8 rows spread
// right, x 300 to 307. At 270 it runs down, y 200 to 219, and the rows spread left, x 300 to 293.
TEST_F(KitFontTest, RotatedTextRunsUpAndDown) {
    kit_.load_map_font();
    kit_.text_colour(9, 0);
    kit_.select_font(90);
    kit_.draw_text("MMMM", "LT", 300, 200);
    PixelRect up = box_of(9);
    EXPECT_LE(up.bottom, 200);
    EXPECT_GE(up.top, 200 - 19);
    EXPECT_GE(up.left, 300);
    EXPECT_LE(up.right, 307);
    // box_of scans the whole screen, so the first text must be gone before the second is measured.
    screen_painter().clear_screen();
    kit_.select_font(270);
    kit_.draw_text("MMMM", "LT", 300, 200);
    const PixelRect down = box_of(9);
    EXPECT_GE(down.top, 200);
    EXPECT_LE(down.bottom, 219);
    EXPECT_LE(down.right, 300);
    EXPECT_GE(down.left, 293);
    // The 90-degree pixels turned back are the upright text.
    screen_painter().clear_screen();
    kit_.select_font(90);
    kit_.draw_text("Kx", "LT", 300, 200);
    Surface turned;
    init_surface(turned, 10, 8, 16);
    for (int u = 0; u < 10; ++u)
        for (int v = 0; v < 8; ++v)
            turned.pixels[static_cast<size_t>(v * 10 + u)] = screen_surface().at(300 + v, 200 - u);
    screen_painter().clear_screen();
    kit_.select_font(0);
    kit_.draw_text("Kx", "LT", 0, 0);
    for (int u = 0; u < 10; ++u)
        for (int v = 0; v < 8; ++v) EXPECT_EQ(turned.at(u, v), screen_surface().at(u, v));
}

// The cells would cover x 95 to 134 and y 96 to 103, so the clip has to cut the text at the left,
// the right and the top, partly through a glyph.
TEST_F(KitFontTest, TextIsClippedToTheTextClip) {
    kit_.load_map_font();
    kit_.text_colour(9, 0);
    kit_.text_clip(100, 100, 109, 107);
    kit_.draw_text("MMMMMMMM", "LT", 95, 96);
    const PixelRect b = box_of(9);
    EXPECT_GE(b.left, 100);
    EXPECT_LE(b.right, 109);
    EXPECT_GE(b.top, 100);
    EXPECT_LE(b.bottom, 107);
}

struct BreakCase {
    const char* text;
    int width;
    std::vector<std::string> lines;
};

class KitBreakTest : public KitFixture, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(KitBreakTest, BreaksAtBlanks) {
    kit_.load_map_font();
    kit_.text_colour(15, 0);
    EXPECT_EQ(break_text_lines(GetParam().text, GetParam().width), GetParam().lines);
}

// At 5 pixels a character "one two" needs exactly 35, so it fits at 35 and breaks at 34. Runs of
// blanks shrink to one, a word too long for the line is cut at the width, and empty text gives no
// lines. Width 130 holds 26 characters: "WARNING: Quake data may" takes 23, and " contain" would
// make it 31.
INSTANTIATE_TEST_SUITE_P(
    Texts, KitBreakTest,
    ::testing::Values(BreakCase{"one two three", 100, {"one two three"}},
                      BreakCase{"one two three", 35, {"one two", "three"}},  // 7 characters a line
                      BreakCase{"one two three", 34, {"one", "two", "three"}},
                      BreakCase{"  spaced   out  ", 100, {"spaced out"}},
                      BreakCase{"abcdefghij", 20, {"abcd", "efgh", "ij"}}, BreakCase{"", 50, {}},
                      BreakCase{
                          "WARNING: Quake data may contain errors in magnitude, location, or time.",
                          130,
                          {"WARNING: Quake data may", "contain errors in",
                           "magnitude, location, or", "time."}}));

TEST_F(KitFontTest, WarningBlockStaysInsideTheRegion) {
    kit_.load_map_font();
    kit_.text_colour(15, 0);
    kit_.text_clip(503, 403, 638, 446);
    ASSERT_TRUE(kit_.draw_text_block(
        "WARNING: Quake data may contain errors in magnitude, location, or time."));
    const PixelRect b = box_of(15);
    EXPECT_GE(b.left, 503);
    EXPECT_LE(b.right, 638);
    EXPECT_GE(b.top, 403);
    EXPECT_LE(b.bottom, 446);
    // Three lines of 8 pixels from the top at 403 end at row 426, so a pixel below 427 needs a
    // further line.
    EXPECT_GT(b.bottom, 403 + 3 * 8);  // four lines
}

using KitShapeTest = KitFixture;

TEST_F(KitShapeTest, EllipseByCentreAndRadiiWithTwoColours) {
    kit_.set_colour(3);
    kit_.set_fill_colour(14);
    kit_.ellipse(100, 100, 10, 6, kKitFillAndOutline);
    // The radii count from the centre pixel, so the box runs from 100 - 10 to 100 + 10 and from
    // 100 - 6 to 100 + 6, both ends included. It is measured before the second ellipse, which uses
    // the same outline colour.
    EXPECT_EQ(box_of(3), (PixelRect{90, 94, 110, 106}));
    EXPECT_EQ(screen_surface().at(100, 100), 14);
    kit_.ellipse(200, 100, 10, 6, kKitOutline);
    EXPECT_EQ(screen_surface().at(200, 100), 0);
    EXPECT_EQ(screen_surface().at(190, 100), 3);
}

TEST_F(KitShapeTest, ClipRegionAndOrigin) {
    kit_.clip_region(50, 50, 59, 59);
    kit_.set_origin(50, 50);
    kit_.set_colour(5);
    kit_.set_fill_colour(5);
    // Relative to the origin at 50,50 the corners fall at 30 and 90 on the screen, outside the
    // clip on every side, so just the 10 by 10 clip region is filled.
    const Point big[] = {{-20, -20}, {40, -20}, {40, 40}, {-20, 40}};
    kit_.polygon(big, kKitFillAndOutline);
    EXPECT_EQ(box_of(5), (PixelRect{50, 50, 59, 59}));
    kit_.reset_clip();
    kit_.set_origin(0, 0);
    const Point line[] = {{0, 0}, {5, 0}, {5, 5}};
    // A new colour, so that box_of does not pick up the polygon still on the screen.
    kit_.set_colour(6);
    kit_.polyline(line);
    EXPECT_EQ(box_of(6), (PixelRect{0, 0, 5, 5}));
    kit_.lend_work_buffer();
    kit_.take_back_work_buffer();
}

}  // namespace
}  // namespace kestra
