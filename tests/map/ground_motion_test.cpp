#include "map/ground_motion.h"
#include "map/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace kestra {
namespace {

// The root of log10 r + a r = c by plain bisection over [1e-12, 1e12],
// carried to the last bit: f is increasing in r for a >= 0.
double reference_root(double c, double a) {
    double lo = 1e-12, hi = 1e12;
    for (int i = 0; i < 400; ++i) {
        const double mid = std::sqrt(lo * hi);  // geometric: the range spans 24 decades
        if (std::log10(mid) + a * mid < c)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

class GroundMotion : public ::testing::Test {
  protected:
    void TearDown() override { map_.levels = GroundMotionLevels{}; }

    MapContext map_;
};

TEST_F(GroundMotion, DefaultLevels) {
    EXPECT_EQ(map_.levels.acceleration, 0.1);
    EXPECT_EQ(map_.levels.velocity, 5.0);
    EXPECT_EQ(map_.levels.intensity, 8);
}

TEST_F(GroundMotion, AccelerationAndVelocityLevelsHaveAFloor) {
    struct Case {
        double given, stored;
    };
    const Case cases[] = {{0.0, kLevelFloor},         {-3.0, kLevelFloor}, {1e-20, kLevelFloor},
                          {kLevelFloor, kLevelFloor}, {0.25, 0.25},        {1e6, 1e6}};
    for (const Case& c : cases) {
        set_acceleration_level(map_.levels, c.given);
        set_velocity_level(map_.levels, c.given);
        EXPECT_EQ(map_.levels.acceleration, c.stored) << c.given;
        EXPECT_EQ(map_.levels.velocity, c.stored) << c.given;
    }
    EXPECT_EQ(kLevelFloor, 2.220446049250313e-16);
    // Not a number: refused, the level stays.
    set_acceleration_level(map_.levels, std::nan(""));
    set_velocity_level(map_.levels, std::nan(""));
    EXPECT_EQ(map_.levels.acceleration, 1e6);
    EXPECT_EQ(map_.levels.velocity, 1e6);
}

TEST_F(GroundMotion, IntensitySetterFoldsAndRefuses) {
    struct Case {
        int given, stored, returned;  // returned: 0 when refused
    };
    // Each case starts from the default level 8.
    const Case cases[] = {{1, 1, 8},  {3, 1, 8},  {4, 1, 8},     {5, 5, 8},     {7, 7, 8},
                          {8, 8, 8},  {9, 8, 8},  {10, 8, 8},    {12, 8, 8},    {0, 8, 0},
                          {13, 8, 0}, {-1, 8, 0}, {65537, 8, 0}, {-65535, 8, 0}};
    for (const Case& c : cases) {
        map_.levels = GroundMotionLevels{};
        EXPECT_EQ(set_intensity_level(map_.levels, c.given), c.returned) << c.given;
        EXPECT_EQ(map_.levels.intensity, c.stored) << c.given;
    }
    map_.levels = GroundMotionLevels{};
    set_intensity_level(map_.levels, 6);
    EXPECT_EQ(set_intensity_level(map_.levels, 2), 6);  // the previous level
}

// Every magnitude in tenths from 2.0 to 8.0 and levels over the whole range
// the menu can ask for: the iteration settles (no bisection) on the root
// an independent bisection finds, within the iteration's stopping tolerance.
TEST_F(GroundMotion, SolveDistanceAgreesWithBisection) {
    struct Relation {
        double slope, intercept, a;
        double low_log, high_log;  // log10 of the level range
    };
    const Relation relations[] = {
        {0.0249, -1.02, 0.00255, -6.0, 1.0},  // acceleration, g
        {0.0489, -0.67, 0.00256, -3.0, 3.0},  // velocity, cm/sec
        {0.0249, -1.02, 0.00255, std::log10(kLevelFloor), -6.0},
    };
    int solved = 0;
    for (const Relation& rel : relations) {
        for (int tenths = 20; tenths <= 80; ++tenths) {
            for (double lg = rel.low_log; lg <= rel.high_log + 1e-9; lg += 0.125) {
                const double c = rel.slope * tenths + rel.intercept - lg;
                SolveTrace trace;
                const double r = solve_distance(c, rel.a, &trace);
                if (c < 0.6123) {
                    EXPECT_EQ(r, 4.0);
                    continue;
                }
                ++solved;
                EXPECT_FALSE(trace.bisected) << "c " << c;
                EXPECT_LT(trace.iterations, kSolveIterationLimit);
                const double expected = reference_root(c, rel.a);
                EXPECT_NEAR(r, expected, kSolveTolerance * expected)
                    << "tenths " << tenths << " log level " << lg << " c " << c;
            }
        }
    }
    EXPECT_GT(solved, 1000);  // the ranges do reach the iteration
}

// Both forms of the iteration around the point where they change over.
TEST_F(GroundMotion, SolveDistanceAroundTheChangeOver) {
    for (double c : {0.6123, 1.0, 2.5, 3.0799999, 3.08, 3.0800001, 4.0, 8.0, 16.0, 40.0}) {
        const double r = solve_distance(c, 0.00255);
        const double expected = reference_root(c, 0.00255);
        EXPECT_NEAR(r, expected, kSolveTolerance * expected) << c;
    }
    EXPECT_EQ(solve_distance(0.6122999, 0.00255), 4.0);
    EXPECT_EQ(solve_distance(-5.0, 0.00255), 4.0);
    EXPECT_EQ(solve_distance(std::nan(""), 0.00255), 4.0);
    // With no attenuation term the logarithmic form uses a = 0.00255.
    EXPECT_NEAR(solve_distance(5.0, 0.0), reference_root(5.0, 0.00255),
                kSolveTolerance * reference_root(5.0, 0.00255));
    // Below the change-over a = 0 gives 10^c at once.
    EXPECT_DOUBLE_EQ(solve_distance(2.0, 0.0), 100.0);
}

// A steep attenuation makes the damped iteration oscillate for good: the
// bound ends it and bisection finds the root.
TEST_F(GroundMotion, SolveDistanceFallsBackToBisection) {
    for (double a : {1.0, 3.0, 10.0}) {
        SolveTrace trace;
        const double r = solve_distance(3.0, a, &trace);
        EXPECT_TRUE(trace.bisected) << a;
        EXPECT_EQ(trace.iterations, kSolveIterationLimit);
        const double expected = reference_root(3.0, a);
        EXPECT_NEAR(r, expected, kSolveTolerance * expected) << a;
    }
    // A negative term has no root to bracket: the near-source answer.
    EXPECT_EQ(solve_distance(3.0, -1.0), 4.0);
}

TEST_F(GroundMotion, DistancesFromTheRoot) {
    struct Case {
        int tenths;
        double level;
    };
    const Case cases[] = {{20, 0.001}, {45, 0.1}, {60, 0.05}, {80, 0.5}, {80, 1e-6}};
    for (const Case& c : cases) {
        const double ra = reference_root(0.0249 * c.tenths - 1.02 - std::log10(c.level), 0.00255);
        const double rv = reference_root(0.0489 * c.tenths - 0.67 - std::log10(c.level), 0.00256);
        const std::optional<double> da = acceleration_distance(c.tenths, c.level);
        const std::optional<double> dv = velocity_distance(c.tenths, c.level);
        ASSERT_TRUE(da && dv);
        // r is the slant distance to a source 7.3 km (acceleration) or 4 km
        // (velocity) deep.
        if (ra > 7.3) {
            EXPECT_NEAR(std::hypot(*da, 7.3), ra, 2 * kSolveTolerance * ra);
        } else {
            EXPECT_EQ(*da, 0.0);
        }
        if (rv > 4.0) {
            EXPECT_NEAR(std::hypot(*dv, 4.0), rv, 2 * kSolveTolerance * rv);
        } else {
            EXPECT_EQ(*dv, 0.0);
        }
    }
    // A level so high that c < 0.6123: r = 4, so no distance from the epicentre.
    EXPECT_EQ(acceleration_distance(30, 10.0), 0.0);
    EXPECT_EQ(velocity_distance(30, 1000.0), 0.0);
    // The floor is applied to a level given directly too.
    EXPECT_EQ(acceleration_distance(50, 0.0), acceleration_distance(50, kLevelFloor));
}

TEST_F(GroundMotion, MagnitudeRanges) {
    struct Case {
        int tenths;
        bool motion, intensity;
    };
    const Case cases[] = {{19, false, false}, {20, true, false}, {29, true, false},
                          {30, true, true},   {80, true, true},  {81, false, false},
                          {-99, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(acceleration_distance(c.tenths, 0.1).has_value(), c.motion) << c.tenths;
        EXPECT_EQ(velocity_distance(c.tenths, 5.0).has_value(), c.motion) << c.tenths;
        EXPECT_EQ(intensity_radius(5, c.tenths) > 0.0, c.intensity) << c.tenths;
    }
}

// The radius of a circle of area 10^L km^2, L from each intensity's line.
TEST_F(GroundMotion, IntensityRadiusIsTheRadiusOfTheShakenArea) {
    struct Line {
        int level;
        double slope, intercept;
    };
    const Line lines[] = {{1, 0.654, 1.229},
                          {5, 0.917, -0.789},
                          {6, 1.176, -3.012},
                          {7, 1.149, -4.011},
                          {8, 1.149, -4.943}};
    for (const Line& line : lines) {
        for (int tenths = 30; tenths <= 80; ++tenths) {
            const double area = std::pow(10.0, line.slope * tenths / 10.0 + line.intercept);
            const double expected = area > 0.01 ? std::sqrt(area / std::numbers::pi) : 0.0;
            EXPECT_NEAR(intensity_radius(line.level, tenths), expected, 1e-8 * expected + 1e-12)
                << "MM " << line.level << " tenths " << tenths;
        }
    }
    // Intensity 8 at magnitude 3.0: L = -1.496, a radius of about 0.1 km.
    EXPECT_NEAR(intensity_radius(8, 30), 0.1008, 0.0001);
    for (int level : {0, 2, 3, 4, 9, 12}) EXPECT_EQ(intensity_radius(level, 60), 0.0) << level;
}

}  // namespace
}  // namespace kestra
