// Filled shapes against their outlines: a filled ellipse or polygon covers
// exactly its outline and the pixels the outline encloses.  The oracle is a
// flood fill from the surface's border that stops at the outline, so it
// shares nothing with the scan conversion of the filled shapes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/painter.h"

namespace kestra {
namespace {

constexpr int kW = 96, kH = 80;

// The outline's pixels and every pixel that a 4-connected fill from the
// border cannot reach without crossing them.
std::vector<uint8_t> outline_and_enclosed(const Surface& outline) {
    std::vector<uint8_t> outside(outline.pixels.size(), 0);
    std::vector<int> stack;
    auto push = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= kW || y >= kH) return;
        const size_t i = static_cast<size_t>(y) * kW + x;
        if (outside[i] || outline.pixels[i]) return;
        outside[i] = 1;
        stack.push_back(static_cast<int>(i));
    };
    for (int x = 0; x < kW; ++x) push(x, 0), push(x, kH - 1);
    for (int y = 0; y < kH; ++y) push(0, y), push(kW - 1, y);
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % kW, y = i / kW;
        push(x + 1, y), push(x - 1, y), push(x, y + 1), push(x, y - 1);
    }
    std::vector<uint8_t> expect(outline.pixels.size());
    for (size_t i = 0; i < expect.size(); ++i) expect[i] = outside[i] ? 0 : 15;
    return expect;
}

struct ShapeCase {
    const char* name;
    std::function<void(Painter&, Fill)> draw;
};

class FilledShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FilledShapeTest, CoversExactlyWhatItsOutlineEncloses) {
    Surface outline, filled;
    init_surface(outline, kW, kH, 16);
    init_surface(filled, kW, kH, 16);
    Painter po(outline), pf(filled);
    GetParam().draw(po, Fill::outline);
    GetParam().draw(pf, Fill::filled);
    const std::vector<uint8_t> expect = outline_and_enclosed(outline);
    int wrong = 0;
    std::string where;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (filled.at(x, y) != expect[static_cast<size_t>(y) * kW + x]) {
                if (++wrong <= 5) where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
    EXPECT_EQ(wrong, 0) << GetParam().name << ":" << where;
}

std::function<void(Painter&, Fill)> polygon(std::vector<Point> pts) {
    return [pts](Painter& p, Fill f) { p.polygon(f, pts); };
}
std::function<void(Painter&, Fill)> ellipse(int x1, int y1, int x2, int y2) {
    return [=](Painter& p, Fill f) { p.ellipse(f, x1, y1, x2, y2); };
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FilledShapeTest,
    ::testing::Values(
        ShapeCase{"circle", ellipse(10, 10, 60, 60)},
        ShapeCase{"wide_ellipse", ellipse(2, 30, 93, 50)},
        ShapeCase{"tall_ellipse", ellipse(40, 1, 52, 78)},
        ShapeCase{"even_box_ellipse", ellipse(10, 10, 41, 27)},
        ShapeCase{"small_ellipse", ellipse(20, 20, 24, 23)},
        ShapeCase{"two_pixel_ellipse", ellipse(20, 20, 21, 21)},
        ShapeCase{"triangle", polygon({{5, 5}, {80, 20}, {30, 70}})},
        ShapeCase{"flat_triangle", polygon({{3, 40}, {90, 44}, {50, 47}})},
        ShapeCase{"steep_triangle", polygon({{40, 2}, {47, 77}, {44, 78}})},
        ShapeCase{"diamond", polygon({{45, 5}, {85, 40}, {45, 75}, {5, 40}})},
        ShapeCase{"star", polygon({{48, 4},
                                   {56, 28},
                                   {82, 28},
                                   {61, 43},
                                   {69, 68},
                                   {48, 53},
                                   {27, 68},
                                   {35, 43},
                                   {14, 28},
                                   {40, 28}})},
        ShapeCase{
            "hook",
            polygon(
                {{10, 10}, {85, 10}, {85, 70}, {65, 70}, {65, 30}, {30, 30}, {30, 70}, {10, 70}})},
        ShapeCase{"counter_clockwise", polygon({{30, 70}, {80, 20}, {5, 5}})},
        ShapeCase{"arrow",
                  polygon({{10, 40}, {50, 10}, {50, 30}, {88, 30}, {88, 50}, {50, 50}, {50, 70}})}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Each pixel of a shape is written once: drawn once by exclusive-or on a
// blank screen, the shape is the same as drawn in replace mode (a pixel
// written twice would come out blank).
TEST_P(FilledShapeTest, ExclusiveOrOnceEqualsReplace) {
    for (Fill f : {Fill::outline, Fill::filled}) {
        Surface once, replaced;
        init_surface(once, kW, kH, 16);
        init_surface(replaced, kW, kH, 16);
        Painter px(once), pr(replaced);
        px.set_write_mode(WriteMode::exclusive_or);
        GetParam().draw(px, f);
        GetParam().draw(pr, f);
        EXPECT_EQ(once.pixels, replaced.pixels) << GetParam().name;
    }
}

// Inside a viewport a shape is the unclipped shape moved by the origin and
// cut at the viewport's edges: the oracle draws it whole on a surface with
// room around it.  Nothing outside the viewport changes.
TEST_P(FilledShapeTest, ViewportMovesAndClipsIt) {
    for (Fill f : {Fill::outline, Fill::filled}) {
        Surface whole, clipped;
        init_surface(whole, kW, kH, 16);
        init_surface(clipped, kW, kH, 16);
        Painter pw(whole), pc(clipped);
        GetParam().draw(pw, f);
        // The viewport's origin at (7, 5); the shape's coordinates are
        // relative to it, so screen pixel (x, y) shows shape pixel (x - 7, y - 5).
        pc.set_viewport(7, 5, 60, 44);
        GetParam().draw(pc, f);
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inside = x >= 7 && x <= 60 && y >= 5 && y <= 44;
                const int want = inside ? whole.at(x - 7, y - 5) : 0;
                wrong += clipped.at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << GetParam().name;
    }
}

// Many triangles and ellipses from a fixed sequence: every one must pass.
TEST(FilledShapeSweep, TrianglesAndEllipsesFromAFixedSequence) {
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int k = 0; k < 400; ++k) {
        Surface outline, filled;
        init_surface(outline, kW, kH, 16);
        init_surface(filled, kW, kH, 16);
        Painter po(outline), pf(filled);
        if (k % 2) {
            const int x1 = 2 + next(90), y1 = 2 + next(74);
            const int x2 = 2 + next(90), y2 = 2 + next(74);
            po.ellipse(Fill::outline, x1, y1, x2, y2);
            pf.ellipse(Fill::filled, x1, y1, x2, y2);
        } else {
            const Point t[] = {{2 + next(90), 2 + next(74)},
                               {2 + next(90), 2 + next(74)},
                               {2 + next(90), 2 + next(74)}};
            po.polygon(Fill::outline, t);
            pf.polygon(Fill::filled, t);
        }
        ASSERT_EQ(filled.pixels, outline_and_enclosed(outline)) << "shape " << k;
    }
}

}  // namespace
}  // namespace kestra

namespace kestra {
namespace {

// A styled rectangle outline: the pattern runs clockwise from the top-left
// corner, one bit per pixel, each corner once.  The oracle walks the border.
struct StyledBoxCase {
    uint16_t style;
    int x1, y1, x2, y2;
};

class StyledRectangleTest : public ::testing::TestWithParam<StyledBoxCase> {};

TEST_P(StyledRectangleTest, PatternRunsClockwiseAroundTheBorder) {
    const StyledBoxCase c = GetParam();
    Surface s, want;
    init_surface(s, 40, 30, 16);
    init_surface(want, 40, 30, 16);
    Painter p(s);
    p.set_line_style(c.style);
    p.rectangle(Fill::outline, c.x1, c.y1, c.x2, c.y2);
    std::vector<Point> walk;
    for (int x = c.x1; x <= c.x2; ++x) walk.push_back({x, c.y1});
    for (int y = c.y1 + 1; y <= c.y2; ++y) walk.push_back({c.x2, y});
    for (int x = c.x2 - 1; x >= c.x1; --x) walk.push_back({x, c.y2});
    for (int y = c.y2 - 1; y > c.y1; --y) walk.push_back({c.x1, y});
    for (size_t k = 0; k < walk.size(); ++k)
        if ((c.style >> (15 - k % 16)) & 1)
            want.pixels[static_cast<size_t>(walk[k].y) * 40 + walk[k].x] = 15;
    EXPECT_EQ(s.pixels, want.pixels);
}

INSTANTIATE_TEST_SUITE_P(Boxes, StyledRectangleTest,
                         ::testing::Values(StyledBoxCase{0xF0F0, 2, 2, 30, 20},
                                           StyledBoxCase{0xE4C0, 5, 3, 17, 25},
                                           StyledBoxCase{0x8001, 1, 1, 9, 4},
                                           StyledBoxCase{0xAAAA, 0, 0, 38, 28}));

// The pattern runs on over a line that is clipped away entirely, even when
// the clip region is empty, so what follows does not depend on the clip.
TEST(LineStylePhase, RunsOnOverALineOutsideAnEmptyClip) {
    Surface s, ref;
    init_surface(s, 32, 24, 16);
    init_surface(ref, 32, 24, 16);
    Painter p(s), r(ref);
    p.set_line_style(0xE4C0);
    r.set_line_style(0xE4C0);
    r.line(0, 0, 6, 0);  // 7 pixels of the pattern
    r.rectangle(Fill::filled, 0, 0, 31, 0);
    r.set_colour(0);
    r.rectangle(Fill::filled, 0, 0, 31, 0);
    r.set_colour(15);
    r.line(0, 5, 31, 5);
    p.set_clip_region(100, 100, 200, 200);  // wholly off the surface: empty
    ASSERT_TRUE(p.clip_region().empty());
    p.line(0, 0, 6, 0);
    p.reset_viewport();
    p.line(0, 5, 31, 5);
    EXPECT_EQ(s.pixels, ref.pixels);
}

// A styled line cut by the clip region keeps the pattern of the whole line
// on the pixels that remain, and the pattern runs on into the next line.
TEST(LineStylePhase, ClippedLineKeepsThePatternOfTheWholeLine) {
    Surface big, small;
    init_surface(big, 200, 100, 16);
    init_surface(small, 32, 24, 16);
    Painter pb(big), ps(small);
    pb.set_view_origin(100, 50);
    for (Painter* p : {&pb, &ps}) {
        p->set_line_style(0xE4C0);
        p->line(-90, -40, 80, 30);
        p->line(-60, 20, 70, 5);
        p->line(3, -45, 12, 45);
    }
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(small.at(x, y), big.at(x + 100, y + 50)) << x << "," << y;
}

// A styled polyline ending on a repeated point still draws its last point,
// as the same line drawn alone does.
TEST(StyledPolyline, RepeatedLastPointIsStillDrawn) {
    Surface s, ref;
    init_surface(s, 32, 8, 16);
    init_surface(ref, 32, 8, 16);
    Painter p(s), r(ref);
    p.set_line_style(0xFF00);
    r.set_line_style(0xFF00);
    const Point pts[] = {{0, 3}, {7, 3}, {7, 3}};
    p.polyline(pts);
    r.line(0, 3, 7, 3);
    EXPECT_EQ(s.at(7, 3), 15);
    EXPECT_EQ(s.pixels, ref.pixels);
}

// Shapes at the very ends of the coordinate range, one pixel wide or tall,
// are clipped away without any arithmetic overflowing.
struct ExtremeCase {
    int x1, y1, x2, y2;
};

class ExtremeShapeTest : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeShapeTest, IsClippedAway) {
    Surface s;
    init_surface(s, 32, 24, 16);
    Painter p(s);
    const ExtremeCase c = GetParam();
    for (Fill f : {Fill::outline, Fill::filled}) {
        p.ellipse(f, c.x1, c.y1, c.x2, c.y2);
        p.rectangle(f, c.x1, c.y1, c.x2, c.y2);
        const Point pts[] = {{c.x1, c.y1}, {c.x2, c.y1}, {c.x2, c.y2}};
        p.polygon(f, pts);
    }
    p.ellipse_two_colour(c.x1, c.y1, c.x2, c.y2, true, 3, 12);
    for (uint8_t v : s.pixels) ASSERT_EQ(v, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ExtremeShapeTest,
    ::testing::Values(ExtremeCase{INT32_MIN, 0, INT32_MIN, 10},
                      ExtremeCase{INT32_MAX, 0, INT32_MAX, 10},
                      ExtremeCase{0, INT32_MIN, 10, INT32_MIN},
                      ExtremeCase{0, INT32_MAX, 10, INT32_MAX},
                      ExtremeCase{INT32_MIN, INT32_MIN, INT32_MIN + 2, INT32_MIN + 2},
                      ExtremeCase{INT32_MAX - 2, INT32_MAX - 2, INT32_MAX, INT32_MAX}));

// With the view origin far out, the clip region's rows in view coordinates
// reach the end of the int range: shapes there are drawn without the row
// loops overflowing, and land on the screen where the origin puts them.
TEST(ExtremeOrigin, ShapesAtTheEndOfTheRangeAreDrawn) {
    Surface s;
    init_surface(s, 32, 24, 16);
    Painter p(s);
    // View (x, y) is screen (x + ox, y + oy): screen row 23 is view row INT32_MAX.
    const int oy = 23 - INT32_MAX;
    p.set_view_origin(0, oy);
    for (Fill f : {Fill::outline, Fill::filled}) {
        p.set_colour(f == Fill::filled ? 2 : 4);
        p.rectangle(f, 0, INT32_MAX - 2, 4, INT32_MAX);
        p.ellipse(f, 10, INT32_MAX - 2, 14, INT32_MAX);
        const Point tri[] = {{20, INT32_MAX - 2}, {26, INT32_MAX}, {20, INT32_MAX}};
        p.polygon(f, tri);
    }
    EXPECT_EQ(s.at(0, 23), 2);
    EXPECT_EQ(s.at(12, 23), 2);
    EXPECT_EQ(s.at(20, 23), 2);
    EXPECT_EQ(s.at(0, 20), 0);
    const Point corner[] = {{28, INT32_MAX - 3}, {31, INT32_MAX}, {28, INT32_MAX}};
    p.polygon_two_colour(corner, true, 3, 12);
    p.ellipse_two_colour(26, INT32_MAX - 3, 31, INT32_MAX, true, 3, 12);
    EXPECT_EQ(s.at(28, 23), 3);
    // Everything off the top: nothing drawn, no overflow.
    p.set_view_origin(INT32_MIN, INT32_MIN);
    p.rectangle(Fill::filled, INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX);
    p.ellipse(Fill::filled, INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX);
    const Point far[] = {
        {INT32_MAX, INT32_MAX - 3}, {INT32_MAX, INT32_MAX}, {INT32_MAX - 3, INT32_MAX}};
    p.polygon(Fill::filled, far);
    EXPECT_EQ(s.at(31, 0), 0);
}

// An image whose pixels do not fill its stated size is refused, not read
// past its end.
TEST(PutImage, RefusesAnImageSmallerThanItsSize) {
    Surface s;
    init_surface(s, 32, 24, 16);
    Painter p(s);
    Image bad;
    bad.width = 20;
    bad.height = 20;
    bad.pixels.assign(10, 7);
    p.put_image(0, 0, bad);
    for (uint8_t v : s.pixels) ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace kestra
