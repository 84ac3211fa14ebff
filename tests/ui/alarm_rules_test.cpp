// The alarm's rules: which level a quake gets (felt here, near, elsewhere,
// none), whether it sounds in quiet hours, the distance and direction from
// home and the intensity expected there; the line that tells why; the
// notification command's environment.
#include "ui/alarm_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "map/graticule.h"
#include "map/places.h"

namespace kestra {
namespace {

// One degree of a great circle on the earth's sphere, in km (pi R / 180).
constexpr double kDegreeKm = 111.19507973436875;

// Each call builds a new object, so a test may change its copy without touching another's. The
// distances, levels and intensities expected below are worked out from these numbers; moving the
// home or a threshold means working them out again.
AlarmRules ridgecrest_rules() {
    AlarmRules r;
    r.configured = true;
    r.home = HomePlace{35.0, -117.0, "Ridgecrest"};
    // Felt is decided by the expected intensity, not by distance alone: an M 6.0 reaches VI out to
    // 59.35 km, so 57.4 km away is felt, while 0.6 degrees (66.7 km) gives V and falls to the near
    // rule.
    r.felt_intensity = 6;
    r.near = NearRule{4.0, 100.0};
    // Minutes since midnight, here 1320 to 420. A start later than the end makes the span run
    // across midnight.
    r.quiet = QuietHours{22 * 60, 7 * 60};
    return r;
}

// The rules of a case: Ridgecrest's (felt 6, near M 4 within 100 km, quiet
// 22:00-07:00) or a variation of them.
enum class Rules {
    ridgecrest,
    felt5,
    near100_04,
    no_home,
    none,
    on180e,
    on180w,
    north_pole,
    south_pole
};

// Apart from `none`, a variation changes one field of Ridgecrest's rules, so a different outcome
// for the same quake comes from that field.
AlarmRules rules_for(Rules which) {
    AlarmRules r = ridgecrest_rules();
    switch (which) {
        case Rules::ridgecrest:
            break;
        case Rules::felt5:
            r.felt_intensity = 5;
            break;
        case Rules::near100_04:
            // The quake that tests this limit is 100.037 km away: outside the usual 100 km, inside
            // 100.04. The dereference relies on ridgecrest_rules() having set `near`.
            r.near->distance_km = 100.04;
            break;
        case Rules::no_home:
            r.home.reset();
            break;
        case Rules::none:
            // Replaces the whole object, so `configured` is false as well, and there is no home,
            // near rule or quiet span.
            r = AlarmRules{};
            break;
        case Rules::on180e:
            // Paired with a quake at 179.75 W. Subtracting the longitudes gives 359.5 degrees, but
            // the quake is 0.5 degrees away to the east, which is what the case expects.
            r.home = HomePlace{0.0, 179.75, ""};
            break;
        case Rules::on180w:
            r.home = HomePlace{0.0, -179.5, ""};
            break;
        case Rules::north_pole:
            // At a pole the longitude is arbitrary: the quake on the 120 E meridian must still
            // come out due south, 0.5 degrees away.
            r.home = HomePlace{90.0, 0.0, ""};
            break;
        case Rules::south_pole:
            r.home = HomePlace{-90.0, 45.0, ""};
            break;
    }
    return r;
}

// A negative `km` ends the check early, so `towards` and `intensity` are not compared in such a
// case; the table fills them with "" and 0.
struct Outcome {
    AlarmLevel level;
    bool sounds;
    double km;            // < 0: no distance from home
    const char* towards;  // compass name seen from home
    int intensity;
};

// The table fills this by position, so the order of the fields matters. The rules are kept as an
// enum value and built inside the test, which gives each case its own copy.
struct RuleCase {
    const char* what;
    Rules rules;
    AlarmQuake quake;
    // Passed beside the alarm's rules, since it also works without them. Its second member lets
    // ground-motion points count: with it off, such a point gives no alarm even at a threshold of
    // 0.0.
    MagnitudeRule magnitude_rule;
    int minute;  // local time of day
    Outcome expect;
};

// Outside the quiet span of 22:00 to 07:00, so a near or elsewhere alarm sounds at this time.
constexpr int kNoon = 12 * 60;
// Lies between the two distant test quakes: M 7.0 passes and is elsewhere, M 6.0 does not and
// gives no alarm.
constexpr MagnitudeRule kAt65{6.5, false};
// Marks a missing magnitude or coordinate. A missing magnitude passes a threshold of 0.0 but not
// one of 6.5, and is neither felt nor near however close the quake is.
constexpr double kNone = kUnknownReal;
constexpr AlarmLevel kFelt = AlarmLevel::felt, kNear = AlarmLevel::near,
                     kElsewhere = AlarmLevel::elsewhere, kNoAlarm = AlarmLevel::none;

// Intensity radii (km) of the ground-motion estimate, for the cases below:
// M 6.0: VI 59.35, V 128.2; M 3.5: I 32.3; M 8.1: none (out of range).
// Distances along a meridian or the equator are degrees x kDegreeKm; the
// others are GeodSolve -i -e 6371008.7714 0:
//   35 -117 35.4 -116.6 -> azi 39.1387, 57.439002 km
//   35 -117 34.2 -117.5 -> azi -152.6337, 100.037346 km
// clang-format off
const RuleCase kRuleCases[] = {
    {"M6 57 km away: VI expected, felt", Rules::ridgecrest, {35.4, -116.6, 6.0}, kAt65, kNoon,
     {kFelt, true, 57.439002, "NE", 6}},
    {"M6 0.6 deg away: V, not felt at 6, but near", Rules::ridgecrest, {35.6, -117.0, 6.0}, kAt65,
     kNoon, {kNear, true, 0.6 * kDegreeKm, "N", 5}},
    {"felt 5 takes the same quake as felt", Rules::felt5, {35.6, -117.0, 6.0}, kAt65, kNoon,
     {kFelt, true, 0.6 * kDegreeKm, "N", 5}},
    {"M3.5 small and near but under the near magnitude", Rules::ridgecrest, {35.5, -117.0, 3.5},
     kAt65, kNoon, {kNoAlarm, false, 0.5 * kDegreeKm, "N", 0}},
    {"M4.5 just beyond 100 km: not near", Rules::ridgecrest, {34.2, -117.5, 4.5}, kAt65, kNoon,
     {kNoAlarm, false, 100.037346, "SSW", 0}},
    {"M4.5 just within 100.04 km: near", Rules::near100_04, {34.2, -117.5, 4.5}, kAt65, kNoon,
     {kNear, true, 100.037346, "SSW", 0}},
    {"M7 far away: elsewhere by the alarm magnitude", Rules::ridgecrest, {-10.0, -117.0, 7.0},
     kAt65, kNoon, {kElsewhere, true, 45.0 * kDegreeKm, "S", 0}},
    {"M6 far away: under the alarm magnitude, nothing", Rules::ridgecrest, {-10.0, -117.0, 6.0},
     kAt65, kNoon, {kNoAlarm, false, 45.0 * kDegreeKm, "S", 0}},
    {"M8.1 next door: no estimate, still near", Rules::ridgecrest, {35.1, -117.0, 8.1}, kAt65,
     kNoon, {kNear, true, 0.1 * kDegreeKm, "N", 0}},

    // Quiet hours, 22:00 to 07:00 across midnight.
    {"near at 23:30 flashes only", Rules::ridgecrest, {35.6, -117.0, 6.0}, kAt65, 23 * 60 + 30,
     {kNear, false, 0.6 * kDegreeKm, "N", 5}},
    {"elsewhere at 06:59 flashes only", Rules::ridgecrest, {-10.0, -117.0, 7.0}, kAt65,
     6 * 60 + 59, {kElsewhere, false, 45.0 * kDegreeKm, "S", 0}},
    {"elsewhere at 07:00 sounds again", Rules::ridgecrest, {-10.0, -117.0, 7.0}, kAt65, 7 * 60,
     {kElsewhere, true, 45.0 * kDegreeKm, "S", 0}},
    {"elsewhere at 22:00 is quiet", Rules::ridgecrest, {-10.0, -117.0, 7.0}, kAt65, 22 * 60,
     {kElsewhere, false, 45.0 * kDegreeKm, "S", 0}},
    {"elsewhere at 21:59 sounds", Rules::ridgecrest, {-10.0, -117.0, 7.0}, kAt65, 21 * 60 + 59,
     {kElsewhere, true, 45.0 * kDegreeKm, "S", 0}},
    {"felt at 02:00 sounds in quiet hours", Rules::ridgecrest, {35.4, -116.6, 6.0}, kAt65, 2 * 60,
     {kFelt, true, 57.439002, "NE", 6}},

    // Across the 180 degree meridian, and a home at each pole.
    {"across 180: 0.5 deg east of a home at 179.75 E", Rules::on180e, {0.0, -179.75, 6.0}, kAt65,
     kNoon, {kFelt, true, 0.5 * kDegreeKm, "E", 6}},
    {"across 180: 1 deg west of a home at 179.5 W", Rules::on180w, {0.0, 179.5, 4.5}, kAt65, kNoon,
     {kNoAlarm, false, 1.0 * kDegreeKm, "W", 0}},
    {"home at the north pole: everything is south", Rules::north_pole, {89.5, 120.0, 6.0}, kAt65,
     kNoon, {kFelt, true, 0.5 * kDegreeKm, "S", 6}},
    {"home at the south pole: everything is north", Rules::south_pole, {-89.2, -60.0, 4.5}, kAt65,
     kNoon, {kNear, true, 0.8 * kDegreeKm, "N", 0}},

    // No home: only the magnitude rule.
    {"no home: M6 at the home's place is nothing", Rules::no_home, {35.4, -116.6, 6.0}, kAt65,
     kNoon, {kNoAlarm, false, -1, "", 0}},
    {"no home: M7 is elsewhere", Rules::no_home, {35.4, -116.6, 7.0}, kAt65, kNoon,
     {kElsewhere, true, -1, "", 0}},
    {"no rules and the default magnitude 0: every quake", Rules::none, {35.4, -116.6, 0.1},
     MagnitudeRule{0.0, false}, 23 * 60, {kElsewhere, true, -1, "", 0}},

    // Quakes without a magnitude or a position, and ground-motion points.
    {"no magnitude counts as 0.0 for the magnitude rule", Rules::ridgecrest, {35.4, -116.6, kNone},
     MagnitudeRule{0.0, false}, kNoon, {kElsewhere, true, 57.439002, "NE", 0}},
    {"no magnitude: not felt, not near, under 6.5", Rules::ridgecrest, {35.4, -116.6, kNone},
     kAt65, kNoon, {kNoAlarm, false, 57.439002, "NE", 0}},
    {"no position: no distance, the magnitude rule alone", Rules::ridgecrest, {kNone, kNone, 7.0},
     kAt65, kNoon, {kElsewhere, true, -1, "", 0}},
    {"ground-motion point next door, its switch on: elsewhere", Rules::ridgecrest,
     {35.1, -117.0, 9.0, true}, MagnitudeRule{6.5, true}, kNoon,
     {kElsewhere, true, 0.1 * kDegreeKm, "N", 0}},
    {"ground-motion point, its switch off: nothing", Rules::ridgecrest, {35.1, -117.0, 9.0, true},
     MagnitudeRule{0.0, false}, kNoon, {kNoAlarm, false, 0.1 * kDegreeKm, "N", 0}},
};
// clang-format on

class RuleTable : public ::testing::TestWithParam<RuleCase> {};

// Level and sound are compared in every case, the distance part just where one is expected. It is
// expected even when the level is none, as for the M 3.5 half a degree away.
TEST_P(RuleTable, DecidesLevelSoundAndDistance) {
    const RuleCase& p = GetParam();
    const Outcome& c = p.expect;
    const AlarmDecision d = decide_alarm(rules_for(p.rules), p.quake, p.magnitude_rule, p.minute);
    // The generated test names carry an index, so this adds the case's own description to a
    // failure reported below.
    SCOPED_TRACE(p.what);
    EXPECT_EQ(d.level, c.level);
    EXPECT_EQ(d.sounds, c.sounds);
    if (c.km < 0) {
        EXPECT_FALSE(d.from_home.has_value());
        return;
    }
    // An ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(d.from_home.has_value());
    // The tolerance is one centimetre, wide enough for the table's distances, which are rounded to
    // six decimals.
    EXPECT_NEAR(d.from_home->km, c.km, 1e-5);
    // Compares the text, not the pointers. The bearing is checked by its compass point alone:
    // 207.4 degrees is nearest to SSW at 202.5. The exact angle has its own test below.
    EXPECT_STREQ(compass_name(d.from_home->bearing_deg), c.towards);
    EXPECT_EQ(d.from_home->intensity, c.intensity);
}

// Without this the parameterized test would have no cases to run. A new row in the table becomes a
// test by itself.
INSTANTIATE_TEST_SUITE_P(Alarm, RuleTable, ::testing::ValuesIn(kRuleCases));

// GeodSolve gives azimuths from -180 to 180, while the decision counts clockwise from north up to
// 360: -152.6337 becomes 207.3663. The compass names in the table would not show a small error in
// this angle.
TEST(AlarmRules, TheBearingFromHomeIsTheGeodesicAzimuth) {
    AlarmDecision d = decide_alarm(ridgecrest_rules(), {34.2, -117.5, 4.5}, kAt65, kNoon);
    ASSERT_TRUE(d.from_home.has_value());
    EXPECT_NEAR(d.from_home->bearing_deg, 360.0 - 152.63367918687339, 1e-7);
}

// The magnitude is passed in tenths, so 60 is M 6.0. The distances come in pairs around each
// radius: 5.3 km is still VIII and 5.4 km is VII, as the limit is 5.33. Past V the next level is
// I, so 128.3 km gives 1 and not 4.
TEST(AlarmRules, ExpectedIntensityIsTheLargestLevelThatReaches) {
    // M 6.0: VIII 5.33 km, VII 15.59, VI 59.35, V 128.21, I 212.78.
    struct {
        double km;
        int level;
    } cases[] = {{0.0, 8},  {5.3, 8},   {5.4, 7},   {15.5, 7},  {15.7, 6}, {59.3, 6},
                 {59.4, 5}, {128.2, 5}, {128.3, 1}, {212.7, 1}, {212.9, 0}};
    for (const auto& c : cases) EXPECT_EQ(expected_intensity(60, c.km), c.level) << c.km;
    // At 0 km a result of 0 can't mean too far away; it means that the magnitude has no estimate.
    EXPECT_EQ(expected_intensity(29, 0.0), 0);  // the estimate starts at M 3.0
    EXPECT_EQ(expected_intensity(81, 0.0), 0);  // and ends at M 8.0
    EXPECT_EQ(expected_intensity(30, 0.0), 8);
}

// The start minute is quiet and the end minute is not: lunch holds 12:00 but not 13:00. Equal
// start and end mean no quiet time at all, not a whole day, and that holds at the shared minute
// 8:00 too.
TEST(AlarmRules, QuietHours) {
    const QuietHours night{22 * 60, 7 * 60}, lunch{12 * 60, 13 * 60}, none{8 * 60, 8 * 60};
    EXPECT_TRUE(in_quiet_hours(night, 0));
    EXPECT_TRUE(in_quiet_hours(night, 23 * 60 + 59));
    EXPECT_FALSE(in_quiet_hours(night, 12 * 60));
    EXPECT_TRUE(in_quiet_hours(lunch, 12 * 60));
    EXPECT_FALSE(in_quiet_hours(lunch, 13 * 60));
    EXPECT_FALSE(in_quiet_hours(lunch, 11 * 60 + 59));
    for (int m : {0, 8 * 60, 23 * 60}) EXPECT_FALSE(in_quiet_hours(none, m));
}

TEST(AlarmRules, RomanNumerals) {
    const char* expected[] = {"",    "I",    "II", "III", "IV", "V",   "VI",
                              "VII", "VIII", "IX", "X",   "XI", "XII", ""};
    for (int i = 0; i <= 13; ++i) EXPECT_EQ(roman_numeral(i), expected[i]) << i;
}

TEST(AlarmWhyText, SaysLevelMagnitudeHomeIntensityAndPlace) {
    const AlarmRules rules = ridgecrest_rules();
    // 57.439 km is 35.69 miles.
    AlarmDecision felt = decide_alarm(rules, {35.4, -116.6, 6.0}, kAt65, kNoon);
    // The unit applies to the distance from home; the place's text is passed through as given. An
    // empty place, as in the next check, drops its semicolon too.
    EXPECT_EQ(alarm_why_text(felt, rules, 6.0, "12 miles SW of Trona", kUnitMiles),
              "felt here: M 6.0, 36 miles NE of Ridgecrest, MM VI; 12 miles SW of Trona");
    EXPECT_EQ(alarm_why_text(felt, rules, 6.0, "", kUnitKm),
              "felt here: M 6.0, 57 km NE of Ridgecrest, MM VI");

    AlarmRules unnamed = ridgecrest_rules();
    unnamed.home->name.clear();
    // This gives no alarm: 100.037 km is beyond the near distance and 4.5 is below 9.0. The
    // distance from home is filled in all the same, which is what the text needs.
    AlarmDecision near =
        decide_alarm(unnamed, {34.2, -117.5, 4.5}, MagnitudeRule{9.0, false}, kNoon);
    // Set by hand to get a near line whose intensity is 0, so that the "MM" part is left out. With
    // no name the place is called "home".
    near.level = AlarmLevel::near;
    EXPECT_EQ(alarm_why_text(near, unnamed, 4.5, "Trona", kUnitKm),
              "near: M 4.5, 100 km SSW of home; Trona");

    // Without a home the decision has no distance, and the text goes straight from the magnitude
    // to the place.
    const AlarmRules homeless = rules_for(Rules::no_home);
    AlarmDecision far = decide_alarm(homeless, {35.4, -116.6, 7.0}, kAt65, kNoon);
    EXPECT_EQ(alarm_why_text(far, homeless, 7.0, "5 km N of Nowhere", kUnitKm),
              "elsewhere: M 7.0; 5 km N of Nowhere");
    // The magnitude shown is the argument, not the one the decision was made with. When it is
    // unknown, the place follows the colon with no semicolon before it.
    EXPECT_EQ(alarm_why_text(far, homeless, kUnknownReal, "Nowhere", kUnitKm),
              "elsewhere: Nowhere");
    EXPECT_EQ(alarm_why_text(far, homeless, kUnknownReal, "", kUnitKm), "elsewhere:");
}

TEST(AlarmCommandEnvironment, HoldsTheQuakesValues) {
    QuakeEvent e;
    e.latitude = 35.77;
    e.longitude = -117.599;
    e.depth = 8.04;
    e.magnitude = 7.1;
    e.kind = 'E';
    // Exactly ten bytes with no terminator: eight for the number, two for the network. The
    // variable puts the network first, giving "ci38457511".
    std::memcpy(e.id, "38457511ci", 10);
    // Fields in the order of the C library's tm: second, minute, hour, day, month from 0, years
    // since 1900. So 6, 6, 119 is 6 July 2019.
    e.gmt = BrokenDownTime{53, 19, 3, 6, 6, 119, 6, 186, 0};
    AlarmRules rules = ridgecrest_rules();
    // At 101.4 km the quake is beyond the near distance, yet VI is expected at home, so the level
    // is felt.
    AlarmDecision d = decide_alarm(rules, {e.latitude, e.longitude, e.magnitude}, kAt65, kNoon);
    // "\x82" is code page 437's e acute.
    const EnvironmentVariables env = alarm_command_environment(d, e, "Caf\x82 Trona, CA");
    const std::map<std::string, std::string> got(env.begin(), env.end());
    // A map would silently merge a name that was set twice; equal sizes show that each name occurs
    // once.
    ASSERT_EQ(got.size(), env.size());
    const std::map<std::string, std::string> expected = {
        {"KESTRA_LEVEL", "felt"},
        {"KESTRA_TIME", "2019-07-06T03:19:53Z"},
        {"KESTRA_LATITUDE", "35.7700"},
        {"KESTRA_LONGITUDE", "-117.5990"},
        {"KESTRA_DEPTH_KM", "8.0"},
        {"KESTRA_MAGNITUDE", "7.1"},
        {"KESTRA_PLACE", "Caf\xC3\xA9 Trona, CA"},
        // GeodSolve -i -e 6371008.7714 0: 35 -117 35.77 -117.599 -> 101.3876 km;
        // the intensity VI radius of M 7.1 is 263 km, VII's 67 km.
        {"KESTRA_DISTANCE_KM", "101.4"},
        {"KESTRA_INTENSITY", "6"},
        {"KESTRA_EVENT", "ci38457511"},
    };
    EXPECT_EQ(got, expected);
}

// A quake with nothing known still raises an alarm here, because its missing magnitude counts as
// 0.0 and meets the threshold of 0.0. That gives a decision with a level but no distance.
TEST(AlarmCommandEnvironment, UnknownValuesAreEmpty) {
    QuakeEvent e;  // no time, position, depth or magnitude
    // The number is padded with spaces on both sides; they must not reach the variable.
    std::memcpy(e.id, "  1234  nc", 10);
    AlarmDecision d = decide_alarm(ridgecrest_rules(), {}, MagnitudeRule{0.0, false}, kNoon);
    ASSERT_EQ(d.level, AlarmLevel::elsewhere);
    const EnvironmentVariables env = alarm_command_environment(d, e, "");
    const std::map<std::string, std::string> got(env.begin(), env.end());
    EXPECT_EQ(got.at("KESTRA_LEVEL"), "elsewhere");
    // at() throws for a missing name, so this also checks that an unknown value is set to an empty
    // text and not left out of the environment.
    for (const char* name :
         {"KESTRA_TIME", "KESTRA_LATITUDE", "KESTRA_LONGITUDE", "KESTRA_DEPTH_KM",
          "KESTRA_MAGNITUDE", "KESTRA_PLACE", "KESTRA_DISTANCE_KM", "KESTRA_INTENSITY"})
        EXPECT_EQ(got.at(name), "") << name;
    EXPECT_EQ(got.at("KESTRA_EVENT"), "nc1234");
}

}  // namespace
}  // namespace kestra
