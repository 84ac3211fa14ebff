/*
 * Checks the map's setters for the aspect factor, the configured view, the graticule interval and
 * the distance unit. Each test starts from default settings, calls a setter and reads the stored
 * settings back. Refused input must leave the old value in place; an interval that is not finite
 * or rounds to zero also switches the graticule off.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "map/graticule.h"
#include "map/map.h"
#include "map/view.h"

namespace kestra {
namespace {

struct AspectCase {
    double value;
    bool accepted;
    // GoogleTest prints a parameter through this operator, so a failing row is named by its value.
    friend std::ostream& operator<<(std::ostream& o, const AspectCase& c) { return o << c.value; }
};

class AspectFactor : public ::testing::TestWithParam<AspectCase> {
  protected:
    void SetUp() override { map_.view_settings = MapViewSettings{}; }

    MapContext map_;
};

TEST_P(AspectFactor, AcceptedAboveZeroUpToOneHundred) {
    const AspectCase& c = GetParam();
    EXPECT_EQ(set_aspect_factor(map_.view_settings, c.value), c.accepted);
    // A refused value must leave the default 0.75 that SetUp put there. For the row 0.75 itself
    // this check passes either way, so the returned bool above is what shows it was accepted.
    EXPECT_DOUBLE_EQ(map_.view_settings.aspect_factor, c.accepted ? c.value : 0.75);
}

// The upper limit belongs to the range and zero does not: 100.0 passes, 100.01 and 0.0 fail, and
// 1e-9 is still large enough.
INSTANTIATE_TEST_SUITE_P(
    Table, AspectFactor,
    ::testing::Values(AspectCase{0.75, true}, AspectCase{100.0, true}, AspectCase{1e-9, true},
                      AspectCase{0.0, false}, AspectCase{-0.5, false}, AspectCase{100.01, false},
                      AspectCase{std::numeric_limits<double>::quiet_NaN(), false},
                      AspectCase{std::numeric_limits<double>::infinity(), false}));

TEST(ConfiguredView, DefaultsAndFiniteValuesOnly) {
    MapContext map_;
    map_.view_settings = MapViewSettings{};
    const MapViewSettings& v = map_.view_settings;
    EXPECT_DOUBLE_EQ(v.configured_top, 36.66666667);
    EXPECT_DOUBLE_EQ(v.configured_bottom, 32.33333333);
    EXPECT_DOUBLE_EQ(v.configured_central_meridian, -118.5);

    // Values beyond the poles are taken as given; the view checks them.
    EXPECT_TRUE(set_configured_top(map_.view_settings, 95.0));
    EXPECT_TRUE(set_configured_bottom(map_.view_settings, -100.0));
    EXPECT_TRUE(set_configured_central_meridian(map_.view_settings, 190.0));
    EXPECT_DOUBLE_EQ(v.configured_top, 95.0);
    EXPECT_DOUBLE_EQ(v.configured_bottom, -100.0);
    EXPECT_DOUBLE_EQ(v.configured_central_meridian, 190.0);

    // The refusals run while the fields hold 95, -100 and 190, so a setter that fell back to its
    // default would be caught too.
    EXPECT_FALSE(set_configured_top(map_.view_settings, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(
        set_configured_bottom(map_.view_settings, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(set_configured_central_meridian(map_.view_settings,
                                                 -std::numeric_limits<double>::infinity()));
    EXPECT_DOUBLE_EQ(v.configured_top, 95.0);
    EXPECT_DOUBLE_EQ(v.configured_bottom, -100.0);
    EXPECT_DOUBLE_EQ(v.configured_central_meridian, 190.0);
    map_.view_settings = MapViewSettings{};
}

struct IntervalCase {
    double value;
    bool shown;
    double interval;
    friend std::ostream& operator<<(std::ostream& o, const IntervalCase& c) { return o << c.value; }
};

class GraticuleInterval : public ::testing::TestWithParam<IntervalCase> {
  protected:
    MapContext map_;
};

TEST_P(GraticuleInterval, RoundedToWholeMinutes) {
    map_.graticule = GraticuleSettings{};
    // Puts the graticule in a known state, 2 degrees and shown, so the rows that switch it off can
    // also prove that the interval stayed 2.
    set_graticule_interval(map_.graticule, 2.0);
    set_graticule_shown(map_.graticule, true);
    const IntervalCase& c = GetParam();
    set_graticule_interval(map_.graticule, c.value);
    EXPECT_EQ(map_.graticule.shown, c.shown);
    EXPECT_NEAR(map_.graticule.interval, c.interval, 1e-12);
}

// 1.51 degrees is 90.6 minutes, rounded to 91; 0.008 is 0.48 minutes, rounded to 0. A negative
// interval loses its sign: -0.5 is stored as 0.5.
INSTANTIATE_TEST_SUITE_P(
    Table, GraticuleInterval,
    ::testing::Values(IntervalCase{0.25, true, 15.0 / 60.0}, IntervalCase{1.51, true, 91.0 / 60.0},
                      IntervalCase{-0.5, true, 0.5}, IntervalCase{1.0, true, 1.0},
                      // Below half a minute rounds to 0: off, interval kept.
                      IntervalCase{0.0001, false, 2.0}, IntervalCase{0.008, false, 2.0},
                      IntervalCase{0.0, false, 2.0},
                      IntervalCase{std::numeric_limits<double>::infinity(), false, 2.0},
                      IntervalCase{std::numeric_limits<double>::quiet_NaN(), false, 2.0}));

TEST(DistanceUnit, IndexAndNames) {
    MapContext map_;
    map_.graticule = GraticuleSettings{};
    std::string name;
    EXPECT_EQ(distance_unit_name(map_.graticule, &name), 2);
    EXPECT_EQ(name, "miles");
    // The setter returns the index in force before the call, here the default 2.
    EXPECT_EQ(set_distance_unit(map_.graticule, 0), 2);
    EXPECT_EQ(distance_unit_name(map_.graticule, &name), 0);
    EXPECT_EQ(name, "km");
    EXPECT_EQ(set_distance_unit(map_.graticule, 1), 0);
    distance_unit_name(map_.graticule, &name);
    EXPECT_EQ(name, "meters");
    set_distance_unit(map_.graticule, 3);
    distance_unit_name(map_.graticule, &name);
    EXPECT_EQ(name, "feet");
    // Out of range: nothing changes.
    EXPECT_EQ(set_distance_unit(map_.graticule, 4), 3);
    // The answer 3 also proves that the 4 refused above was not stored.
    EXPECT_EQ(set_distance_unit(map_.graticule, -1), 3);
    // The name is optional: with a null pointer only the index comes back.
    EXPECT_EQ(distance_unit_name(map_.graticule, nullptr), 3);
    map_.graticule = GraticuleSettings{};
}

}  // namespace
}  // namespace kestra
