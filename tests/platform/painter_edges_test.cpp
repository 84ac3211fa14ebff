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
    [](const auto& info) { return std::string(info.param.name); });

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
