// The user's settings file: what it reads, what makes it damaged, how the
// monitor writes its values into a file the user has edited, and the file
// itself (missing, damaged, not writable).
#include "ui/settings_file.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/replace_file.h"
#include "tests/support/scratch_dir.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

UserSettings every_setting() {
    UserSettings v;
    v.alarm_enabled = false;
    v.alarm_magnitude = 4.5;
    v.time_zone_local = false;
    v.acceleration_level = 0.125;
    v.velocity_level = 7.5;
    v.intensity_level = 6;
    v.minimum_magnitude = 2.1;
    v.history_days = -1;
    v.distance_unit = 0;
    v.circle_radius = 37.25;
    v.graticule_shown = true;
    v.graticule_interval = 0.5;
    v.legend_shown = true;
    v.overlay_shown = false;
    v.earthquakes_shown = true;
    v.ground_motions_shown = false;
    v.full_screen = true;
    return v;
}

// A new file, by hand: the format as a user reads it.
constexpr const char* kNewFile =
    "; KESTRA's own settings: what the options dialog and the View menu last\n"
    "; applied.  The monitor rewrites this file and keeps lines of its own.\n"
    "; The command line wins over it; KESTRA.INI is read before it.\n"
    "[alarm]\n"
    "enabled off\n"
    "magnitude 4.5\n"
    "[options]\n"
    "timezone gmt\n"
    "acceleration 0.125\n"
    "velocity 7.5\n"
    "intensity 6\n"
    "minmagnitude 2.1\n"
    "history -1\n"
    "units km\n"
    "radius 37.25\n"
    "graticule on\n"
    "graticulespacing 0.5\n"
    "[view]\n"
    "legend on\n"
    "overlay off\n"
    "earthquakes on\n"
    "groundmotions off\n"
    "fullscreen on\n";

TEST(SettingsText, ANewFileHoldsEverySettingAndReadsBackTheSame) {
    const UserSettings v = every_setting();
    const std::string text = merge_user_settings("", v);
    EXPECT_EQ(text, kNewFile);
    const SettingsParse back = parse_user_settings(text);
    ASSERT_FALSE(back.damaged) << back.error;
    EXPECT_EQ(back.values, v);
    // Numbers come back exactly, however many digits they need.
    UserSettings odd;
    odd.alarm_magnitude = 0.1 + 0.2;
    odd.circle_radius = 1e-7;
    odd.velocity_level = 123456789.125;
    EXPECT_EQ(parse_user_settings(merge_user_settings("", odd)).values, odd);
}

// The syntax is KESTRA.INI's: comments, the cut at ';', headers with text
// after them, words split at blanks, tabs, commas and colons.
TEST(SettingsText, ReadsAsKestraIniReads) {
    const SettingsParse p = parse_user_settings(
        "magnitude 9 ; before any section: no one's\n"
        "[alarm] the alarm\n"
        "; magnitude 1 (a comment)\n"
        "magnitude:3.5 ; cut here\n"
        "\tenabled,ON\r\n"
        "home 34.15 -118.14 Pasadena, CA\n"
        "[Options]\n"  // not ours: headers are compared exactly
        "history 99\n"
        "[options]\n"
        "units Miles\n"
        "timezone LOCAL\n"
        "history +30 days\n"
        "futurekey 12 ; a key of a later version\n"
        "[colors]\n"
        "legend 4\n"
        "[view]\n"
        "legend yes\n"
        "legend no\n");  // the last wins
    ASSERT_FALSE(p.damaged) << p.error;
    UserSettings want;
    want.alarm_magnitude = 3.5;
    want.alarm_enabled = true;
    want.distance_unit = 2;
    want.time_zone_local = true;
    want.history_days = 30;
    want.legend_shown = false;
    EXPECT_EQ(p.values, want);
    // The alarm's other lines go to its own reader, as KESTRA.INI gives them.
    EXPECT_TRUE(p.alarm_section);
    ASSERT_EQ(p.alarm_lines.size(), 1u);
    EXPECT_EQ(p.alarm_lines[0].line, 6);
    EXPECT_EQ(p.alarm_lines[0].text, "home 34.15 -118.14 Pasadena, CA\n");
}

struct DamageCase {
    const char* name;
    std::string text;
    int line;
    const char* says;
};

class SettingsDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SettingsDamage, IsFoundAndNothingOfTheFileIsUsed) {
    const SettingsParse p = parse_user_settings(GetParam().text);
    EXPECT_TRUE(p.damaged);
    EXPECT_EQ(p.line, GetParam().line);
    EXPECT_NE(p.error.find(GetParam().says), std::string::npos) << p.error;
    EXPECT_EQ(p.values, UserSettings{});
    EXPECT_TRUE(p.alarm_lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsDamage,
    ::testing::Values(
        DamageCase{"NotANumber", "[alarm]\nmagnitude 4.5\n[options]\nradius abc\n", 4,
                   "not a number"},
        DamageCase{"NoValue", "[alarm]\nenabled on\nmagnitude\n", 3, "no value"},
        DamageCase{"OutOfRange", "[options]\nradius 1e999\n", 2, "not a number"},
        DamageCase{"NotANumberNan", "[options]\nradius nan\n", 2, "not a number"},
        DamageCase{"NumberWithUnit", "[options]\nradius 12km\n", 2, "not a number"},
        DamageCase{"HistoryTooLong", "[options]\nhistory 40000\n", 2, "whole number"},
        DamageCase{"IntensityNotWhole", "[options]\nintensity 6.5\n", 2, "whole number"},
        DamageCase{"UnknownUnit", "[options]\nunits parsecs\n", 2, "km, meters"},
        DamageCase{"UnknownTimeZone", "[options]\ntimezone mars\n", 2, "gmt or local"},
        DamageCase{"NeitherOnNorOff", "[view]\nlegend maybe\n", 2, "on or off"},
        DamageCase{"ControlCharacters", std::string("[view]\nlegend on\n\x01\x02garbage\n"), 3,
                   "not text"},
        DamageCase{"NulByte", std::string("[view]\nlegend o\0n\n", 17), 2, "not text"},
        DamageCase{"TooLarge", std::string(kSettingsFileLimit + 1, '\n'), 0, "larger"}),
    [](const ::testing::TestParamInfo<DamageCase>& c) { return std::string(c.param.name); });

// The monitor's values go into the user's own file: every line it does not
// own stays byte for byte, its keys are replaced where they stand, a later
// copy of one of them goes, and missing keys and sections are added.
TEST(SettingsText, WritingKeepsTheUsersLines) {
    const std::string old_text =
        "; my settings\r\n"
        "[alarm]\n"
        "home 34.15 -118.14 Pasadena, CA ; my place\n"
        "magnitude 3.0\n"
        "\n"
        "[mine]\n"
        "colour blue\n"
        "[options]\n"
        "history 3 ; a week is too long\n"
        "radius 10\n"
        "history 5\n"
        "\n"
        "; the end\n";
    UserSettings v;
    v.alarm_enabled = true;
    v.alarm_magnitude = 5.5;
    v.history_days = 14;
    v.legend_shown = true;
    const std::string text = merge_user_settings(old_text, v);
    EXPECT_EQ(text,
              "; my settings\r\n"
              "[alarm]\n"
              "home 34.15 -118.14 Pasadena, CA ; my place\n"
              "magnitude 5.5\n"
              "enabled on\n"
              "\n"
              "[mine]\n"
              "colour blue\n"
              "[options]\n"
              "history 14\n"
              "radius 10\n"
              "\n"
              "; the end\n"
              "[view]\n"
              "legend on\n");
    const SettingsParse back = parse_user_settings(text);
    ASSERT_FALSE(back.damaged);
    EXPECT_EQ(back.values.alarm_magnitude, 5.5);
    EXPECT_EQ(back.values.history_days, 14);
    EXPECT_EQ(back.values.circle_radius, 10.0);  // the user's, not given: kept
    // Writing the same values again changes nothing more.
    EXPECT_EQ(merge_user_settings(text, v), text);
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir("kestra-settings-");
        path_ = (dir_ / "config" / "kestra" / "kestra.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string path_;
};

TEST_F(SettingsFile, IsFoundInTheUsersConfigFolder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    EXPECT_EQ(user_settings_path(), path_);
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SettingsFile, RoundTripsThroughANewFolder) {
    SettingsParse read;
    std::string message;
    EXPECT_TRUE(read_user_settings(path_, read, message));  // no file yet: nothing
    EXPECT_EQ(read.values, UserSettings{});
    EXPECT_TRUE(message.empty());
    ASSERT_TRUE(write_user_settings(path_, every_setting(), message)) << message;
    EXPECT_EQ(read_all(path_), kNewFile);
    ASSERT_TRUE(read_user_settings(path_, read, message)) << message;
    EXPECT_EQ(read.values, every_setting());
    // The folders made for it are the user's own.
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "config" / "kestra").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SettingsFile, ADamagedFileIsNamedIgnoredAndKeptWhenTheNextIsWritten) {
    fs::create_directories(fs::path(path_).parent_path());
    const std::string damaged = "[alarm]\nmagnitude 4.5\n[options]\nradius lots\n";
    write_all(path_, damaged);
    SettingsParse read;
    std::string message;
    EXPECT_FALSE(read_user_settings(path_, read, message));
    EXPECT_EQ(read.values, UserSettings{});
    EXPECT_NE(message.find("\"" + path_ + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    EXPECT_NE(message.find("line 4"), std::string::npos) << message;

    UserSettings v;
    v.legend_shown = true;
    ASSERT_TRUE(write_user_settings(path_, v, message)) << message;
    EXPECT_EQ(read_all(path_ + ".damaged"), damaged);
    ASSERT_TRUE(read_user_settings(path_, read, message)) << message;
    EXPECT_EQ(read.values, v);
}

TEST_F(SettingsFile, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    fs::create_directories(path_);  // a folder in the file's place
    SettingsParse read;
    std::string message;
    EXPECT_FALSE(read_user_settings(path_, read, message));
    EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
    EXPECT_FALSE(write_user_settings(path_, every_setting(), message));
    EXPECT_NE(message.find("not saved"), std::string::npos) << message;
    fs::remove(path_);
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);  // a reader would wait on it for ever
    EXPECT_FALSE(read_user_settings(path_, read, message));
    EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
}

// A full disk (here the file size limit) leaves the old file whole, says
// so, and leaves no temporary file behind.
TEST_F(SettingsFile, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    ASSERT_TRUE(fs::create_directories(fs::path(path_).parent_path()));
    std::string message;
    UserSettings small;
    small.legend_shown = false;
    ASSERT_TRUE(write_user_settings(path_, small, message));
    const std::string before = read_all(path_);
    fail_writes_past_file_size_limit();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool written = write_user_settings(path_, every_setting(), message);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_NE(message.find(path_), std::string::npos) << message;
    EXPECT_EQ(read_all(path_), before);
    for (const auto& f : fs::directory_iterator(fs::path(path_).parent_path()))
        EXPECT_EQ(f.path().filename(), "kestra.ini");
    // A folder that cannot be made (a file stands in its way).
    write_all(dir_ / "blocked", "");
    EXPECT_FALSE(write_user_settings((dir_ / "blocked" / "kestra.ini").string(), small, message));
    EXPECT_NE(message.find("not saved"), std::string::npos) << message;
}

}  // namespace
}  // namespace kestra
