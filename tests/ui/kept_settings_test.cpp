// The kept settings in a monitor: what the file gives goes through the
// settings' setters, except what the command line gave; the [alarm] lines
// go to the alarm's rules; what the monitor saves is what it holds.
#include "ui/kept_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "map/graticule.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "ui/alarm.h"
#include "ui/monitor.h"
#include "ui/options_dialog.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

class KeptSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testsupport::scratch_dir("kestra-kept-");
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        fs::create_directories(dir_ / "kestra");
    }
    void TearDown() override {
        if (had_)
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir_);
    }
    void write(const std::string& text) {
        testsupport::write_file(dir_ / "kestra/kestra.ini", text);
    }
    void apply(std::vector<const char*> argv = {"kestra"}) {
        apply_kept_settings(m, static_cast<int>(argv.size()), argv.data(), screen_, errors_);
    }
    fs::path dir_;
    bool had_ = false;
    std::string old_;
    Monitor m;
    std::ostringstream screen_, errors_;
};

// Every setting the file can hold comes back as the monitor holds it.
TEST_F(KeptSettingsTest, WhatIsReadIsWhatTheMonitorHolds) {
    const std::string text =
        "[alarm]\nenabled off\nmagnitude 4.5\n"
        "[options]\ntimezone gmt\nacceleration 0.25\nvelocity 12.5\nintensity 6\n"
        "minmagnitude 2.5\nhistory 30\nunits km\nradius 25\ngraticule on\n"
        "graticulespacing 0.5\n"
        "[view]\nlegend on\noverlay on\nearthquakes off\ngroundmotions on\nfullscreen on\n";
    write(text);
    apply();
    EXPECT_EQ(errors_.str(), "");
    EXPECT_EQ(current_user_settings(m), parse_user_settings(text).values);
}

// Each kept setting that a command-line option also sets is left to it.
TEST_F(KeptSettingsTest, TheCommandLinesOwnSettingsAreLeftToIt) {
    write(
        "[alarm]\nenabled off\nmagnitude 4.5\n[options]\nminmagnitude 2.5\nhistory 30\n"
        "units km\nradius 25\n");
    const Monitor fresh;
    apply({"kestra", "/A6", "/NOA", "/M3", "/H3", "/KM", "/NOC"});
    // Left as they were (the command line itself is not applied here).
    EXPECT_EQ(alarm_magnitude(m), alarm_magnitude(fresh));
    EXPECT_EQ(alarm_enabled(m), alarm_enabled(fresh));
    EXPECT_EQ(m.list.settings().minimum_magnitude, fresh.list.settings().minimum_magnitude);
    EXPECT_EQ(m.list.settings().history_days, fresh.list.settings().history_days);
    EXPECT_EQ(distance_unit_name(m.map.graticule, nullptr),
              distance_unit_name(fresh.map.graticule, nullptr));
    // The rest is the file's.
    EXPECT_DOUBLE_EQ(m.map.circles.radius, 25.0);
    // With no option, every one is the file's.
    Monitor other;
    const char* none[] = {"kestra"};
    apply_kept_settings(other, 1, none, screen_, errors_);
    EXPECT_DOUBLE_EQ(alarm_magnitude(other), 4.5);
    EXPECT_FALSE(alarm_enabled(other));
    EXPECT_EQ(other.list.settings().history_days, 30);
}

TEST_F(KeptSettingsTest, TheAlarmLinesGoToTheAlarmsRules) {
    write("[alarm]\nmagnitude 5\nhome 34.15 -118.14 Pasadena, CA\nfelt twelve\n");
    apply();
    EXPECT_TRUE(m.alarm_notice.rules.configured);
    ASSERT_TRUE(m.alarm_notice.rules.home.has_value());
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), 5.0);
    // The refused line is named with its file and line, as KESTRA.INI's are.
    const std::string path = (dir_ / "kestra/kestra.ini").string();
    EXPECT_NE(screen_.str().find("Warning: \"" + path + "\" line 4: "), std::string::npos)
        << screen_.str();
}

TEST_F(KeptSettingsTest, ADamagedFileChangesNothingAndIsNamed) {
    write("[view]\nlegend on\n[alarm]\nmagnitude much\n");
    apply();
    EXPECT_FALSE(m.panel.legend_shown);
    EXPECT_NE(errors_.str().find("is damaged (line 4"), std::string::npos) << errors_.str();
    EXPECT_EQ(current_user_settings(m), current_user_settings(Monitor{}));
}

}  // namespace
}  // namespace kestra
