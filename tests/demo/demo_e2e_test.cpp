// The demo end to end: the real monitor on a pseudo-terminal fed by the
// pager simulator playing the Ridgecrest feed, once headless with scripted
// keys and once in a real window under a virtual X server, and the replay
// script as a user runs it.  Each run must take every message into the list
// data file exactly as the reviewed reference has it, sound the alarm for
// the mainshock, show the screens of the golden images, end with status 0
// on Q and y, and leave no process behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png.h"
#include "platform/surface.h"
#include "tests/support/child_process.h"
#include "tests/support/demo_kit.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_display.h"
#include "ui/video.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::quoted;
using testsupport::read_file;

const std::string kSource = KESTRA_SOURCE_DIR;
const std::string kBinary = KESTRA_BINARY_DIR;
// The feed moves so that its latest time is 08:00:00; the monitor's clock
// starts a little after it, so every quake has the same age in every run.
const char kFeedTarget[] = "2026-12-31T08:00:00Z";
const char kClockStart[] = "2026-12-31T08:00:05Z";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

std::string reference_file() {
    return read_file(kSource + "/tests/demo/data/ridgecrest-2026-12-31.dat");
}

// Runs a command in the shell and returns what it printed, without the
// last line feed.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

using testsupport::eventually;
// A child process with its own environment additions, its output in files;
// ended with the test if still running.
using Child = testsupport::ChildProcess;

// The processes (other than this one) working in `dir` or below it.
std::vector<int> processes_in(const fs::path& dir) {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& p : fs::directory_iterator("/proc", ec)) {
        const std::string name = p.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::stoi(name) == ::getpid()) continue;
        std::error_code e2;
        const std::string cwd = fs::read_symlink(p.path() / "cwd", e2).string();
        if (!e2 && cwd.rfind(dir.string(), 0) == 0) pids.push_back(std::stoi(name));
    }
    return pids;
}

// True when no process is left in the process group that `leader` led.
bool group_is_gone(pid_t leader) {
    return ::kill(-leader, 0) == -1 && errno == ESRCH;
}

// Every pixel of two screens, except the clock field of the status line
// (its seconds depend on when the picture was taken): from the left edge of
// the fifteenth column from the right to the right edge, over the last row.
int differing_pixels(const Surface& a, const Surface& b, int columns = 80, int rows = 30) {
    if (a.width != b.width || a.height != b.height) return -1;
    const int cw = a.width / columns, ch = a.height / rows;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (y >= (rows - 1) * ch && x >= (columns - 16) * cw) continue;
            n += a.at(x, y) != b.at(x, y);
        }
    // The alarm sounds while the pictures are taken: entry 0 may show the
    // flash's yellow instead of the background's cyan in either of them.
    auto flash_free = [](Rgb6 c) { return c == kAlarmYellow ? kBackgroundCyan : c; };
    for (size_t i = 0; i < 16; ++i) {
        const bool same = i == 0 ? flash_free(a.palette[i]) == flash_free(b.palette[i])
                                 : a.palette[i] == b.palette[i];
        n += same ? 0 : 1;
    }
    return n;
}

// Compares a snapshot with its golden image (or writes it, with
// KESTRA_REGEN_GOLDEN=1); a differing snapshot is kept for a person to see.
void expect_golden(const fs::path& snapshot, const std::string& name) {
    const std::string golden_path = kSource + "/tests/demo/golden/" + name + ".png";
    Surface actual;
    ASSERT_TRUE(read_png(snapshot.string(), actual)) << "no snapshot " << snapshot;
    const char* regen = std::getenv("KESTRA_REGEN_GOLDEN");
    if (regen && std::string(regen) == "1") {
        fs::copy_file(snapshot, golden_path, fs::copy_options::overwrite_existing);
        return;
    }
    Surface golden;
    ASSERT_TRUE(read_png(golden_path, golden)) << "cannot read " << golden_path;
    const int differing = differing_pixels(actual, golden);
    if (differing != 0) {
        const fs::path out = fs::path(kBinary) / "test-output";
        fs::create_directories(out);
        fs::copy_file(snapshot, out / (name + ".actual.png"), fs::copy_options::overwrite_existing);
        ADD_FAILURE() << name << " differs from its golden image (" << differing << " pixels); see "
                      << out.string();
    }
}

// The simulator playing the feed four times as fast at 9600 baud, starting
// after the monitor is up; the name of its pseudo-terminal.
std::string start_feed(Child& sim, const fs::path& dir) {
    return testsupport::start_line_sender(
        sim,
        {kBinary + "/tools/pagersim/pagersim", "--pty", "--settings", "9600,N,8,1", "--shift-to",
         kFeedTarget, "--speed", "4", "--start-delay", "3000", "--linger", "600000",
         kSource + "/demo/ridgecrest-2019.txt"},
        dir, "pagersim");
}

std::vector<std::string> monitor_environment(const fs::path& dir, const std::string& pty) {
    return {"TZ=UTC", "KESTRA_COM1=" + pty, "KESTRA_RUNTIME_DIR=" + (dir / "run").string(),
            std::string("KESTRA_CLOCK=") + kClockStart};
}

const std::vector<std::string> kMonitorOptions = {"./kestra", "/COM1:9600,N,8,1", "/A6.8", "/NOGA",
                                                  "/D120"};

// Headless: the feed arrives, the alarm sounds for the mainshock (so the
// navigation keys are ignored until Esc stops it), the View menu shows the
// optional overlay, z zooms in, Q and y end the monitor.
TEST(DemoEndToEnd, HeadlessTheFeedArrivesTheAlarmSoundsAndQuitEnds) {
    const fs::path dir = testsupport::stage_demo_kit("kestra-demo-e2e-");
    // The feed takes about 20 s; then a picture, Up (ignored while the
    // alarm sounds), a picture, Esc (the alarm stops), Up (now the
    // selection moves), a picture, and Quit.
    // Then View > Map overlay (the reference places as dots), a picture,
    // and z (zoom in on the selected quake), a picture.
    std::ofstream(dir / "keys.txt") << "<wait 32000><snap all.png><Up><wait 700><snap alarm.png>"
                                       "<Esc><wait 700><Up><wait 700><snap up.png>"
                                       "v<wait 500>m<wait 1000><snap overlay.png>"
                                       "z<wait 1000><snap zoom.png>"
                                       "Q<wait 1000>y";
    Child sim;
    const std::string pty = start_feed(sim, dir);
    ASSERT_FALSE(pty.empty()) << read_file(dir / "pagersim.err");
    std::vector<std::string> env = monitor_environment(dir, pty);
    env.push_back("KESTRA_HEADLESS=" + (dir / "keys.txt").string());
    Child monitor;
    ASSERT_TRUE(monitor.start(kMonitorOptions, env, dir, dir / "kestra.out", dir / "kestra.err"));
    const int status = monitor.wait_exit(120000ms);
    EXPECT_EQ(status, 0) << read_file(dir / "kestra.out") << read_file(dir / "kestra.err");
    sim.stop();
    // Nothing of the monitor or the simulator is left running.
    EXPECT_TRUE(group_is_gone(monitor.group()));
    EXPECT_TRUE(group_is_gone(sim.group()));
    EXPECT_TRUE(processes_in(dir).empty());

    EXPECT_EQ(lines_of(read_file(dir / "kestra.dat")), lines_of(reference_file()));
    expect_golden(dir / "all.png", "headless_all");
    // While the alarm sounds, Up changes nothing.
    Surface all, alarm, up;
    ASSERT_TRUE(read_png((dir / "all.png").string(), all));
    ASSERT_TRUE(read_png((dir / "alarm.png").string(), alarm));
    ASSERT_TRUE(read_png((dir / "up.png").string(), up));
    EXPECT_EQ(differing_pixels(all, alarm), 0) << "the alarm did not hold the selection";
    EXPECT_GT(differing_pixels(alarm, up), 0) << "Up did not move the selection after Esc";
    expect_golden(dir / "up.png", "headless_up");
    expect_golden(dir / "overlay.png", "headless_overlay");
    expect_golden(dir / "zoom.png", "headless_zoom");
    fs::remove_all(dir);
}

// In a real window: the same feed; the window's screenshot (F12) equals the
// headless picture; the alarm is heard (SDL's disk audio driver records
// what the speaker plays); Q and y end the monitor.
TEST(DemoEndToEnd, InAWindowTheScreenEqualsTheHeadlessOneAndTheAlarmIsHeard) {
    if (run("command -v Xvfb").empty() || run("command -v xdotool").empty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    testsupport::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << why;
    const fs::path dir = testsupport::stage_demo_kit("kestra-demo-window-");
    Child sim;
    const std::string pty = start_feed(sim, dir);
    ASSERT_FALSE(pty.empty()) << read_file(dir / "pagersim.err");
    std::vector<std::string> env = monitor_environment(dir, pty);
    env.push_back("DISPLAY=" + x.name());
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + (dir / "audio.raw").string());
    // The X, D-Bus and SDL libraries keep allocations they free only by
    // being unloaded; the leak check of the monitor's own memory is the
    // headless run's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                  "detect_leaks=0");
    Child monitor;
    ASSERT_TRUE(monitor.start(kMonitorOptions, env, dir, dir / "kestra.out", dir / "kestra.err"));
    const std::string display = "DISPLAY=" + x.name() + " ";
    std::string id;
    ASSERT_TRUE(eventually(
        [&] {
            id = run(display + "xdotool search --name KESTRA 2>/dev/null | head -1");
            return !id.empty();
        },
        60000ms))
        << "the window did not appear; the monitor "
        << (monitor.running() ? "still runs" : "has ended") << ", its standard error:\n"
        << read_file(dir / "kestra.err") << "\nthe display's windows:\n"
        << run(display + "xdotool search --name . getwindowname %@ 2>&1 | head -20");
    // Every message in: the last line of the reference is in the data file.
    const std::string last = lines_of(reference_file()).back();
    EXPECT_TRUE(eventually(
        [&] { return read_file(dir / "kestra.dat").find(last) != std::string::npos; }, 90000ms));
    std::this_thread::sleep_for(1500ms);  // the screen follows the last message
    run(display + "timeout 60 xdotool windowfocus --sync " + id + " 2>/dev/null");
    run(display + "xdotool key F12");
    fs::path shot;
    EXPECT_TRUE(eventually(
        [&] {
            for (const auto& f : fs::directory_iterator(dir))
                if (f.path().filename().string().rfind("kestra-", 0) == 0 &&
                    f.path().extension() == ".png")
                    shot = f.path();
            return !shot.empty();
        },
        10000ms))
        << "F12 wrote no screenshot";
    if (!shot.empty()) expect_golden(shot, "headless_all");
    run(display + "xdotool key Escape");
    std::this_thread::sleep_for(500ms);
    run(display + "xdotool key Q");
    std::this_thread::sleep_for(1000ms);
    run(display + "xdotool key y");
    EXPECT_EQ(monitor.wait_exit(30000ms), 0)
        << read_file(dir / "kestra.out") << read_file(dir / "kestra.err");
    sim.stop();
    // Nothing of the monitor or the simulator is left running.
    EXPECT_TRUE(group_is_gone(monitor.group()));
    EXPECT_TRUE(group_is_gone(sim.group()));
    EXPECT_TRUE(processes_in(dir).empty());
    EXPECT_EQ(lines_of(read_file(dir / "kestra.dat")), lines_of(reference_file()));
    EXPECT_GT(testsupport::alarm_tones(read_file(dir / "audio.raw")), 0)
        << "no alarm tone was played";
    fs::remove_all(dir);
}

// The replay script as a user runs it, headless: the feed re-dated to now
// at eight times the pace; it ends by itself with status 0 and leaves
// neither the simulator nor the monitor running.
TEST(DemoEndToEnd, TheReplayScriptRunsHeadlessAndLeavesNothingRunning) {
    const fs::path dir = testsupport::scratch_dir("kestra-demo-replay-");
    const std::string command =
        "cd " + quoted(dir.string()) +
        " && env -u DISPLAY -u WAYLAND_DISPLAY TZ=UTC KESTRA_BUILD=" + quoted(kBinary) +
        " KESTRA_REPLAY_DIR=" + quoted((dir / "work").string()) +
        " KESTRA_RUNTIME_DIR=" + quoted((dir / "run").string()) + " timeout 180 sh " +
        quoted(kSource + "/scripts/replay.sh") + " --speed 8 " +
        quoted(kSource + "/demo/ridgecrest-2019.txt") + " -- /A6.8 /NOGA > out.txt 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << read_file(dir / "out.txt");
    const std::string out = read_file(dir / "out.txt");
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
    EXPECT_NE(out.find("KESTRA_HEADLESS="), std::string::npos) << out;
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(fs::exists(dir / "work" / ("screen-" + std::to_string(n) + ".png"))) << n;
    // The same lines as the reference but for their dates and times
    // (columns 14-34 of event lines), re-dated to now.
    std::vector<std::string> got = lines_of(read_file(dir / "work" / "kestra.dat"));
    std::vector<std::string> want = lines_of(reference_file());
    ASSERT_EQ(got.size(), want.size()) << read_file(dir / "work" / "kestra.dat");
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i].size() > 35 && std::strchr("ECG", got[i][0]) && got[i][1] == ' ') {
            got[i].replace(14, 21, 21, '.');
            want[i].replace(14, 21, 21, '.');
        }
        EXPECT_EQ(got[i], want[i]);
    }
    // Neither the simulator (started in `dir`) nor the monitor (in its
    // working folder below it) is left running.
    EXPECT_TRUE(processes_in(dir).empty());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kestra
