// The [alarm] section's lines: what each key takes, the rest of the line
// for the home's name and the command, and every refusal changing nothing.
#include "ui/alarm_section.h"

#include <gtest/gtest.h>

#include <string>

namespace kestra {
namespace {

// The numbers may be separated by commas, but after the second one the rest of the line is the
// name, with its own comma and colon kept and the blanks at the end cut off. The command likewise
// keeps its quotes and dollar signs.
TEST(AlarmSection, ReadsEveryKey) {
    AlarmRules r;
    start_alarm_section(r);
    EXPECT_TRUE(r.configured);
    for (const char* line : {"home 35.62, -117.67, Ridgecrest, CA: the house  \n", "felt 5\n",
                             "near 4.5 120\n", "quiet 22:30 07:05\n",
                             "command notify-send \"KESTRA: $KESTRA_LEVEL\" \"M $KESTRA_MAGNITUDE, "
                             "$KESTRA_PLACE\"\n"}) {
        const AlarmEntryResult result = read_alarm_entry(line, r);
        EXPECT_TRUE(result.accepted) << line << result.refusal;
    }
    // Home, near and quiet are optionals, so each is asserted before it is dereferenced.
    ASSERT_TRUE(r.home.has_value());
    EXPECT_DOUBLE_EQ(r.home->latitude, 35.62);
    EXPECT_DOUBLE_EQ(r.home->longitude, -117.67);
    EXPECT_EQ(r.home->name, "Ridgecrest, CA: the house");
    EXPECT_EQ(r.felt_intensity, 5);
    ASSERT_TRUE(r.near.has_value());
    EXPECT_DOUBLE_EQ(r.near->magnitude, 4.5);
    EXPECT_DOUBLE_EQ(r.near->distance_km, 120.0);
    ASSERT_TRUE(r.quiet.has_value());
    EXPECT_EQ(r.quiet->start_minute, 22 * 60 + 30);
    EXPECT_EQ(r.quiet->end_minute, 7 * 60 + 5);
    EXPECT_EQ(r.command,
              "notify-send \"KESTRA: $KESTRA_LEVEL\" \"M $KESTRA_MAGNITUDE, $KESTRA_PLACE\"");
}

// The new home replaces the old one whole: "First" must not survive when the second line gives no
// name. That line also shows that a tab and a colon separate values.
TEST(AlarmSection, ALaterLineReplacesAnEarlierOne) {
    AlarmRules r;
    ASSERT_TRUE(read_alarm_entry("home 1 2 First", r).accepted);
    ASSERT_TRUE(read_alarm_entry("home\t-3.5:4 ", r).accepted);
    EXPECT_DOUBLE_EQ(r.home->latitude, -3.5);
    EXPECT_DOUBLE_EQ(r.home->longitude, 4.0);
    EXPECT_EQ(r.home->name, "");
    // Words after the number are ignored here, whereas characters attached to it, as in "felt
    // 5.5", are refused.
    ASSERT_TRUE(read_alarm_entry("felt 12 and more words", r).accepted);
    EXPECT_EQ(r.felt_intensity, 12);
    // The first and last minutes of the day; the hour may have one digit, the minutes may not.
    ASSERT_TRUE(read_alarm_entry("quiet 0:00 23:59", r).accepted);
    EXPECT_EQ(r.quiet->start_minute, 0);
    EXPECT_EQ(r.quiet->end_minute, 23 * 60 + 59);
    EXPECT_TRUE(read_alarm_entry("   \n", r).accepted);  // an empty line
    EXPECT_FALSE(r.configured);                          // only the header says that
}

// One refused line and the exact message it must give.
struct Refusal {
    const char* line;
    const char* why;
};

class AlarmSectionRefusal : public ::testing::TestWithParam<Refusal> {};

// Every key is set first, so a line that is refused halfway would show as a changed value: after
// "home 90.1 0 Beyond the pole" the home must still be "Before" at latitude 10.
TEST_P(AlarmSectionRefusal, ChangesNothing) {
    AlarmRules r;
    ASSERT_TRUE(read_alarm_entry("home 10 20 Before", r).accepted);
    ASSERT_TRUE(read_alarm_entry("felt 6", r).accepted);
    ASSERT_TRUE(read_alarm_entry("near 3 50", r).accepted);
    ASSERT_TRUE(read_alarm_entry("quiet 1:00 2:00", r).accepted);
    ASSERT_TRUE(read_alarm_entry("command true", r).accepted);
    const AlarmRules before = r;

    // Works on the filled rules; `before` is the copy they are compared with.
    const AlarmEntryResult result = read_alarm_entry(GetParam().line, r);
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.refusal, GetParam().why);
    EXPECT_EQ(r.home->name, before.home->name);
    EXPECT_EQ(r.home->latitude, before.home->latitude);
    EXPECT_EQ(r.felt_intensity, before.felt_intensity);
    EXPECT_EQ(r.near->magnitude, before.near->magnitude);
    EXPECT_EQ(r.near->distance_km, before.near->distance_km);
    EXPECT_EQ(r.quiet->start_minute, before.quiet->start_minute);
    EXPECT_EQ(r.command, before.command);
}

// A key has one message for all its errors, so a missing number, a bad one and one out of range
// read the same.
constexpr const char* kHomeWhy = "home needs a latitude (-90 to 90) and a longitude (-180 to 180)";
constexpr const char* kFeltWhy = "felt needs an intensity from 1 to 12";
constexpr const char* kNearWhy = "near needs a magnitude and a distance in km above 0";
constexpr const char* kQuietWhy = "quiet needs two times of day, HH:MM HH:MM";

// Bounds are tried just outside, as 90.1 and -180.5, 0 and 13, 24:00 and 22:60. "nan", "inf" and
// 1e999, which is too large for a double, are refused as numbers. Neither "=" nor "-" separates
// values, and keys are case-sensitive, so "Home" is unknown.
INSTANTIATE_TEST_SUITE_P(
    Alarm, AlarmSectionRefusal,
    ::testing::Values(
        Refusal{"home", kHomeWhy}, Refusal{"home 35", kHomeWhy},
        Refusal{"home 90.1 0 Beyond the pole", kHomeWhy}, Refusal{"home 0 -180.5", kHomeWhy},
        Refusal{"home 35N 117W", kHomeWhy}, Refusal{"home nan 0", kHomeWhy},
        Refusal{"home 1e999 0", kHomeWhy}, Refusal{"home 35=117", kHomeWhy},
        Refusal{"felt", kFeltWhy}, Refusal{"felt 0", kFeltWhy}, Refusal{"felt 13", kFeltWhy},
        Refusal{"felt VI", kFeltWhy}, Refusal{"felt 5.5", kFeltWhy}, Refusal{"felt -5", kFeltWhy},
        Refusal{"near 4", kNearWhy}, Refusal{"near 4 0", kNearWhy}, Refusal{"near 4 -10", kNearWhy},
        Refusal{"near four 10", kNearWhy}, Refusal{"near 4 10km", kNearWhy},
        Refusal{"near 4 inf", kNearWhy}, Refusal{"quiet", kQuietWhy},
        Refusal{"quiet 22:00", kQuietWhy}, Refusal{"quiet 22 07", kQuietWhy},
        Refusal{"quiet 24:00 07:00", kQuietWhy}, Refusal{"quiet 22:60 07:00", kQuietWhy},
        Refusal{"quiet 22:0 07:00", kQuietWhy}, Refusal{"quiet 22:00-07:00", kQuietWhy},
        Refusal{"quiet -1:00 07:00", kQuietWhy},
        Refusal{"command", "command needs the command to run"},
        Refusal{"command  \t\n", "command needs the command to run"},
        Refusal{"Home 1 2", "unknown key \"Home\""},
        Refusal{"sound off", "unknown key \"sound\""}));

}  // namespace
}  // namespace kestra
