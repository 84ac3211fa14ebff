// The alarm by the user's place on the monitor's screen: a small distant
// quake stays quiet, a near one sounds its level's tones and the note row
// says why until a key, the notification command gets the quake's values
// and never holds up the next message, a failing one is told on standard
// error; without an [alarm] section the alarm is the standard one.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "map/map.h"
#include "map/places.h"
#include "pager/framing.h"
#include "screen_session.h"
#include "tests/pager/message_builders.h"
#include "tests/support/child_process.h"
#include "tests/support/golden_png.h"
#include "tests/support/scratch_dir.h"
#include "ui/alarm_notice.h"
#include "ui/alarm_tones.h"

namespace kestra::screen_test {
namespace {

namespace fs = std::filesystem;
using kestra::testing::EventFields;
using namespace std::chrono_literals;

// Home: 34.5 N, 118.5 W.  The messages' quakes lie due south of it on its
// meridian: 34 N is half a degree away, 55.6 km (34.5 miles).
constexpr double kHomeLongitude = -118.5;

class PlaceAlarm : public ScreenSession {
  protected:
    void SetUp() override {
        ScreenSession::SetUp();
        dir_ = testsupport::scratch_dir("kestra_place_alarm_");
        const std::string data = (dir_ / "kestra.dat").string();
        ASSERT_TRUE(append_to_list_file(data, ""));
        ASSERT_TRUE(m.data.set_data_file_name(data));
        std::ofstream(dir_ / "POINTS.DAT") << "-118.0 34.2 0 0 0 0 0 Trona\n";
        ASSERT_TRUE(set_place_file(m.map, (dir_ / "POINTS.DAT").string()));
        set_alarm_magnitude(m, 6.0);
        AlarmRules& r = m.alarm_notice.rules;
        r.configured = true;
        r.home = HomePlace{34.5, kHomeLongitude, "Ridgecrest"};
        r.felt_intensity = 6;
        r.near = NearRule{4.0, 100.0};
        set_configuration_file_name(m, "/nonexistent/KESTRA.INI");
        m.config.title = "KESTRA alarm test";
        redraw_screen(m);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        ScreenSession::TearDown();
    }
    // A quake message with its magnitude (tenths, 2 wide) and latitude.
    static std::string quake(const char* number, const char* tenths, long latitude = 340000) {
        EventFields f;
        f.number = number;
        f.latitude = latitude;
        f.longitude = -1185000;
        std::string tail = kestra::testing::event_tail();
        tail.replace(4, 2, tenths);
        return kestra::testing::with_e_check(kestra::testing::event_head(f) + tail);
    }
    // The message arrives as the framing hands it on.
    static void arrives(const std::string& message) {
        std::vector<char> b(message.begin(), message.end());
        b.push_back('\0');
        ASSERT_GT(process_message(b.data(), static_cast<int>(message.size())), 0);
    }
    // The alarm kept going for `ms`, a pass every 5 ms.
    void run_alarm(int ms) {
        for (int t = 0; t < ms; t += 5) {
            alarm_step(m);
            clock_.advance_ms(5);
        }
    }
    std::string note_row(int n) { return cells(screen_layout(m).rows - 1, 1, n); }
    std::string read(const char* name) const {
        std::ifstream f(dir_ / name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST_F(PlaceAlarm, ASmallDistantQuakeStaysQuietANearOneSaysWhyUntilAKey) {
    arrives(quake("00000001", "30", 380000));  // 38 N: 389 km away, M 3.0
    ASSERT_EQ(m.list.count(), 1);
    EXPECT_FALSE(alarm_sounding(m));
    run_alarm(3000);
    EXPECT_TRUE(speaker_.played.empty());
    EXPECT_EQ(note_row(6), " Note:");

    arrives(quake("00000002", "45"));
    ASSERT_EQ(m.list.count(), 2);
    ASSERT_TRUE(alarm_sounding(m));
    const std::string note = m.list.entry(1).note_text;
    EXPECT_EQ(note, "32 miles WSW of Trona");
    // M 4.5 shakes at intensity I out to 68.8 km, at V to 26.3 km.  The
    // line is cut before the warning box (column C - 17 = 63) where a part
    // of it ends.
    EXPECT_EQ(m.panel.note_row_notice,
              "near: M 4.5, 35 miles S of Ridgecrest, MM I; 32 miles WSW of Trona");
    EXPECT_EQ(note_row(63), " near: M 4.5, 35 miles S of Ridgecrest, MM I" + std::string(19, ' '));
    EXPECT_EQ(cell_colour(screen_layout(m).rows - 1, 2), screen_colour(m, kColorDataText));
    testsupport::expect_golden_png(
        std::string(KESTRA_SOURCE_DIR) + "/tests/ui/golden/screen/alarm_why_near.png",
        screen_surface());

    // Its tones are the near alarm's, and the line stays while it sounds.
    run_alarm(3000);
    ASSERT_GE(speaker_.played.size(), 4u);
    for (size_t i = 0; i < speaker_.played.size(); ++i)
        EXPECT_EQ(speaker_.played[i].start_hz, (i % 2 == 0 ? kNearHighTone : kNearLowTone).start_hz)
            << i;
    EXPECT_EQ(note_row(5), " near");

    // A key ends the line: the label and the note are back.
    type("x");
    EXPECT_EQ(note_row(7 + static_cast<int>(note.size())), " Note: " + note);
}

TEST_F(PlaceAlarm, OnAWiderScreenTheWholeLineOfAFeltQuake) {
    restore_video();
    set_video_mode(0x102);  // 800 x 600, 100 columns
    ASSERT_EQ(open_video(m.map.kit), 0);
    compute_layout(m);
    redraw_screen(m);
    // M 6.0 shakes at intensity VI out to 59.4 km: home is 55.6 km away.
    arrives(quake("00000001", "60"));
    ASSERT_TRUE(alarm_sounding(m));
    const std::string why = "felt here: M 6.0, 35 miles S of Ridgecrest, MM VI; " +
                            std::string(m.list.entry(0).note_text);
    EXPECT_EQ(note_row(static_cast<int>(why.size()) + 1), " " + why);
    testsupport::expect_golden_png(
        std::string(KESTRA_SOURCE_DIR) + "/tests/ui/golden/screen/alarm_why_felt_102h.png",
        screen_surface());
    run_alarm(1500);
    ASSERT_FALSE(speaker_.played.empty());
    EXPECT_EQ(speaker_.played[0].start_hz, kFeltHighTone.start_hz);
}

TEST_F(PlaceAlarm, TheLineGoesWhenTheAlarmEndsAndQuietHoursFlashOnly) {
    set_alarm_duration(m, 2);
    // Quiet hours around the session's noon: the near alarm flashes only.
    m.alarm_notice.rules.quiet = QuietHours{11 * 60, 13 * 60};
    arrives(quake("00000001", "45"));
    ASSERT_TRUE(alarm_sounding(m));
    bool yellow = false;
    for (int t = 0; t < 3000; t += 5) {
        alarm_step(m);
        main_loop_pass(m);
        yellow = yellow || screen_palette(0) == kAlarmYellow;
        clock_.advance_ms(5);
    }
    EXPECT_TRUE(yellow);
    ASSERT_FALSE(speaker_.played.empty());
    for (const ToneSegment& t : speaker_.played) EXPECT_EQ(t.start_hz, 0.0);
    EXPECT_FALSE(alarm_sounding(m));
    EXPECT_EQ(note_row(6), " Note:");
}

TEST_F(PlaceAlarm, TheCommandGetsTheQuakesValues) {
    m.alarm_notice.rules.command = "env | grep '^KESTRA_' | LC_ALL=C sort > " + path("env.tmp") +
                                   " && mv " + path("env.tmp") + " " + path("env.txt");
    arrives(quake("00000002", "45"));
    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(dir_ / "env.txt"); }, 30s));
    std::map<std::string, std::string> got;
    std::istringstream lines(read("env.txt"));
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        got[line.substr(0, eq)] = line.substr(eq + 1);
    }
    const std::map<std::string, std::string> expected = {
        {"KESTRA_DEPTH_KM", "12.3"},
        {"KESTRA_DISTANCE_KM", "55.6"},
        {"KESTRA_EVENT", "CI00000002"},
        {"KESTRA_INTENSITY", "1"},
        {"KESTRA_LATITUDE", "34.0000"},
        {"KESTRA_LEVEL", "near"},
        {"KESTRA_LONGITUDE", "-118.5000"},
        {"KESTRA_MAGNITUDE", "4.5"},
        {"KESTRA_PLACE", m.list.entry(0).note_text},
        {"KESTRA_TIME", "2026-12-30T12:34:56Z"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(got[name], value) << name;
}

TEST_F(PlaceAlarm, ASleepingCommandDoesNotHoldUpTheNextMessage) {
    m.alarm_notice.rules.command = "echo $$ > " + path("pid.tmp") + " && mv " + path("pid.tmp") +
                                   " " + path("pid") + " && exec sleep 60";
    arrives(quake("00000001", "45"));
    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(dir_ / "pid"); }, 30s));
    const pid_t pid = static_cast<pid_t>(std::stol(read("pid")));
    ASSERT_GT(pid, 0);
    // The next message is handled while the command still sleeps.
    arrives(quake("00000002", "30", 380000));
    EXPECT_EQ(m.list.count(), 2);
    EXPECT_EQ(m.window.selection, 1);
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGTERM);
    testsupport::eventually([&] { return ::kill(pid, 0) != 0; }, 30s);
}

TEST_F(PlaceAlarm, AFailingCommandIsToldOnStandardErrorAndTheMonitorGoesOn) {
    const int saved = ::dup(2);
    const int log = ::open(path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(log, 0);
    ::dup2(log, 2);
    m.alarm_notice.rules.command = "exit 6";
    arrives(quake("00000001", "45"));
    const std::string told = "kestra: notification command exited with status 6\n";
    const bool seen = testsupport::eventually(
        [&] { return read("stderr").find(told) != std::string::npos; }, 30s);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(log);
    EXPECT_TRUE(seen) << read("stderr");
    EXPECT_TRUE(alarm_sounding(m));
    arrives(quake("00000002", "30", 380000));
    EXPECT_EQ(m.list.count(), 2);
}

TEST_F(PlaceAlarm, WithoutTheSectionTheStandardAlarmAndNoLine) {
    m.alarm_notice = AlarmNotice{};    // as with no [alarm] section
    arrives(quake("00000001", "45"));  // under the alarm magnitude 6.0
    EXPECT_FALSE(alarm_sounding(m));
    arrives(quake("00000002", "65", 380000));
    ASSERT_TRUE(alarm_sounding(m));
    EXPECT_TRUE(m.panel.note_row_notice.empty());
    EXPECT_EQ(note_row(6), " Note:");
    run_alarm(2000);
    ASSERT_FALSE(speaker_.played.empty());
    for (size_t i = 0; i < speaker_.played.size(); ++i)
        EXPECT_EQ(speaker_.played[i].start_hz,
                  (i % 2 == 0 ? kAlarmHighTone : kAlarmLowTone).start_hz)
            << i;
}

}  // namespace
}  // namespace kestra::screen_test
