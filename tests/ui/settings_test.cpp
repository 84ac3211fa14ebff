/*
 * Checks that monitor settings keep their limits, first by calling the setters directly and then
 * by sending option strings through apply_monitor_command_line. The direct tests put values at and
 * beyond the limits and read them back through the getters. The command-line tests share a fixture
 * that lends the process a pager line, runs the options and returns the status, 0 or 2; results
 * are then read from the monitor or from process-wide state such as the video and pager link
 * settings. Every test starts with a new Monitor.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "map/graticule.h"
#include "map/map.h"
#include "map/view.h"
#include "pager/decoders.h"
#include "pager/framing.h"
#include "pager/link.h"
#include "pager/pager_line.h"
#include "pager/pager_status.h"
#include "pager/record.h"
#include "pager/station_db.h"
#include "ui/alarm.h"
#include "ui/blanker.h"
#include "ui/command_options.h"
#include "ui/config.h"
#include "ui/main_loop.h"
#include "ui/menus.h"
#include "ui/monitor.h"
#include "ui/video.h"

namespace kestra {
namespace {

TEST(AlarmSettings, MagnitudeClampedToZeroThroughNine) {
    Monitor m;
    struct Case {
        double value;
        double expected;
    };
    for (const Case& c : {Case{7.5, 7.5}, Case{12.0, 9.0}, Case{-1.0, 0.0}, Case{9.0, 9.0},
                          Case{std::numeric_limits<double>::infinity(), 9.0}}) {
        // Back to the defaults before each value, so a setter that ignored its input could not
        // pass on the result of the previous case.
        m.alarm_settings = AlarmSettings{};
        set_alarm_magnitude(m, c.value);
        EXPECT_DOUBLE_EQ(alarm_magnitude(m), c.expected) << c.value;
    }
    m.alarm_settings = AlarmSettings{};
    set_alarm_magnitude(m, 5.0);
    // NaN lies neither above nor below a limit, so clamping has no answer for it; the earlier 5.0
    // has to survive.
    set_alarm_magnitude(m, std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), 5.0);
}

TEST(AlarmSettings, DurationAndEnabled) {
    Monitor m;
    EXPECT_EQ(alarm_duration(m), 30);
    // The setter returns the previous duration, so each call also confirms what the one before
    // stored: 30 is the default, then 45. A negative duration is stored as 86400 seconds, one day.
    EXPECT_EQ(set_alarm_duration(m, 45), 30);
    EXPECT_EQ(set_alarm_duration(m, -5), 45);
    EXPECT_EQ(alarm_duration(m), 86400);
    // 2^40 does not fit in 32 bits; the stored value stops at 2^31 - 1 instead of wrapping.
    set_alarm_duration(m, int64_t{1} << 40);
    EXPECT_EQ(alarm_duration(m), 2147483647);
    set_alarm_duration(m, 0);
    EXPECT_EQ(alarm_duration(m), 0);

    EXPECT_TRUE(alarm_enabled(m));
    // Returns the previous state as well, hence true when switching off and false when switching
    // on again.
    EXPECT_TRUE(set_alarm_enabled(m, false));
    EXPECT_FALSE(set_alarm_enabled(m, true));
}

TEST(BlankerSettings, MinutesFromZeroThrough1080) {
    Monitor m;
    struct Case {
        int64_t minutes;
        bool accepted;
        uint16_t seconds;
    };
    // Accepted minutes are stored as seconds: 1080 * 60 = 64800, which still fits the 16-bit
    // field. A refused value leaves the default of 600 seconds.
    for (const Case& c : {Case{2000, false, 600}, Case{0, true, 0}, Case{1080, true, 64800},
                          Case{1081, false, 600}, Case{-1, false, 600}, Case{15, true, 900}}) {
        m.blanker_settings = BlankerSettings{};
        EXPECT_EQ(set_blank_delay_minutes(m, c.minutes), c.accepted) << c.minutes;
        EXPECT_EQ(blank_delay(m), c.seconds) << c.minutes;
    }
}

// The whole command line through the real owners' setters.
class CommandOptionsTest : public ::testing::Test {
  protected:
    // The pager line (its settings) and the screen mode are the process's:
    // the test uses a line of its own and puts the mode back.
    void SetUp() override { use_pager_line(&line_); }
    void TearDown() override {
        // Detached before the fixture, and line_ with it, is destroyed.
        use_pager_line(nullptr);
        set_video_mode(0);
    }
    int run(std::vector<std::string> args) {
        // The program name goes in before the pointers are collected, because inserting moves the
        // strings that argv points into.
        args.insert(args.begin(), "kestra");
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        return apply_monitor_command_line(m, static_cast<int>(argv.size()), argv.data()).status;
    }
    PagerLine line_;
    Monitor m;
};

TEST_F(CommandOptionsTest, EverySettingReachesItsOwner) {
    ASSERT_EQ(run({"/A7.5", "/D-5", "/KM", "/MSG", "/NOE", "/NOA", "/NOM", "/NOQ", "/NOFCS",
                   "/NOGA", "/PL6", "/R75", "/SA15", "/V12", "/COM2:9600"}),
              0);
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), 7.5);
    EXPECT_EQ(alarm_duration(m), 86400);
    EXPECT_EQ(distance_unit_name(m.map.graticule, nullptr), 0);
    EXPECT_TRUE(pager_link_settings().raw_log);
    EXPECT_FALSE(edit_allowed(m));
    EXPECT_FALSE(alarm_enabled(m));
    EXPECT_FALSE(menu_bar_shown(m));
    EXPECT_FALSE(quit_allowed(m));
    EXPECT_FALSE(framing_settings().checksum_test);
    EXPECT_FALSE(m.decoder_settings.ground_motion_alarm);
    // /PL takes hours and the limit is held in seconds.
    EXPECT_EQ(pager_status_state().silence_limit, 6u * 3600u);
    EXPECT_DOUBLE_EQ(m.map.view_settings.aspect_factor, 0.75);
    EXPECT_EQ(blank_delay(m), 900);
    // The digits after /V are read as hexadecimal, so "12" selects mode 0x12.
    EXPECT_EQ(video_settings().mode, 0x12);
    EXPECT_EQ(pager_link_settings().port_index, 1);
    EXPECT_EQ(line_settings_baud(pager_link_settings().line_settings), 9600);
}

TEST_F(CommandOptionsTest, EdgeCases) {
    EXPECT_EQ(run({"/A12"}), 0);
    EXPECT_DOUBLE_EQ(alarm_magnitude(m), 9.0);

    // A delay out of range is ignored without failing the command line, unlike /R and /V below,
    // which return status 2.
    EXPECT_EQ(run({"/SA2000"}), 0);
    EXPECT_EQ(blank_delay(m), 600);
    EXPECT_EQ(run({"/SA0"}), 0);
    EXPECT_EQ(blank_delay(m), 0);

    EXPECT_EQ(run({"/R75"}), 0);
    EXPECT_DOUBLE_EQ(m.map.view_settings.aspect_factor, 0.75);
    EXPECT_EQ(run({"/R0"}), 2);
    EXPECT_EQ(run({"/R10001"}), 2);
    // The option is a percentage: 10000 is the largest accepted and gives a factor of 100.0.
    EXPECT_EQ(run({"/R10000"}), 0);
    EXPECT_DOUBLE_EQ(m.map.view_settings.aspect_factor, 100.0);

    EXPECT_EQ(run({"/V7"}), 2);
    EXPECT_EQ(run({"/V0"}), 2);
    EXPECT_EQ(run({"/V102"}), 0);
    EXPECT_EQ(video_settings().mode, 0x102);

    EXPECT_EQ(run({"/COM3"}), 0);
    EXPECT_EQ(pager_link_settings().port_index, 2);
    EXPECT_EQ(run({"/NOC"}), 0);
    // An index of -1 means no port; COM numbers are stored less one.
    EXPECT_EQ(pager_link_settings().port_index, -1);
    EXPECT_EQ(run({"/COM1:9601"}), 2);

    EXPECT_EQ(run({"/PL0"}), 0);
    EXPECT_EQ(pager_status_state().silence_limit, 0u);
}

TEST_F(CommandOptionsTest, ProgramPathGoesToTheStationReader) {
    namespace fs = std::filesystem;
    std::string folder = fs::temp_directory_path().string();
    std::string program = (fs::temp_directory_path() / "kestra").string();
    // Built by hand because run() would put a bare "kestra" first, with no folder to find.
    const char* argv[] = {program.c_str(), "/NOA"};
    EXPECT_EQ(apply_monitor_command_line(m, 2, argv).status, 0);
    EXPECT_EQ(m.program_path, program);
    // Compared as paths, so a doubled separator makes no difference when the temporary folder
    // already ends in one.
    EXPECT_EQ(fs::path(m.decoder.stations.program_directory()), fs::path(folder + "/"));
}

TEST_F(CommandOptionsTest, ConfigurationFileName) {
    namespace fs = std::filesystem;
    // Named by process: test runs of several checkouts share the folder.
    fs::path file =
        fs::temp_directory_path() / ("kestra_options_test_" + std::to_string(getpid()) + ".ini");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // options are run.
    std::ofstream(file) << "[title]\n";
    EXPECT_EQ(run({"/I" + file.string()}), 0);
    EXPECT_EQ(configuration_file_name(m), file.string());
    fs::remove(file);
}

}  // namespace
}  // namespace kestra
