// The monitor's desktop side, end to end with kestra itself on the demo's
// kit and data: the kept settings (saved when the dialog or a View toggle
// is applied, read at the next start, the command line winning over them,
// a damaged file named and ignored, KESTRA.INI never written), and the
// mouse in a real window under a virtual X server, driven by xdotool, whose
// screenshot (F12) equals the headless screen after the same clicks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/png.h"
#include "platform/surface.h"
#include "tests/support/child_process.h"
#include "tests/support/demo_kit.h"
#include "tests/support/program_run.h"
#include "tests/support/virtual_display.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::write_file;

// The demo's data file, the program's clock an hour after its last event.
constexpr const char* kClock = "2026-12-31T09:00:00Z";

// The middle of a text cell (1-based row and column) of the 640x480 screen.
std::string cell(int row, int column) {
    return std::to_string((column - 1) * 8 + 4) + " " + std::to_string((row - 1) * 16 + 8);
}

// The number of pixels (or palette entries) that differ, the clock's field
// on the status line left out (it follows the seconds).
int differing(const Surface& a, const Surface& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y) && !(y >= a.height - 16 && x >= (80 - 16) * 8)) ++n;
    for (size_t i = 0; i < 16; ++i) n += !(a.palette[i] == b.palette[i]);
    return n;
}

Surface picture(const fs::path& png) {
    Surface s;
    EXPECT_TRUE(read_png(png.string(), s)) << png;
    return s;
}

class Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testsupport::stage_demo_kit("kestra-desktop-");
        fs::copy_file(fs::path(KESTRA_SOURCE_DIR) / "tests/demo/data/ridgecrest-2026-12-31.dat",
                      dir_ / "kestra.dat");
        ini_ = read_file(dir_ / "KESTRA.INI");
        settings_ = dir_ / "config" / "kestra" / "kestra.ini";
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // The monitor headless with a key script, until it quits; its status.
    testsupport::RunResult run(const std::string& keys, const std::string& options = "") {
        write_file(dir_ / "keys.txt", keys);
        return testsupport::run_shell_in(
            dir_,
            "TZ=UTC KESTRA_HEADLESS=keys.txt KESTRA_CLOCK=" + std::string(kClock) +
                " XDG_CONFIG_HOME=" + testsupport::quoted((dir_ / "config").string()) +
                " timeout 120 ./kestra /NOC " + options,
            "");
    }
    // Quit, with time for the question to be asked.
    static constexpr const char* kQuit = "Q<wait 500>y";
    fs::path dir_;
    fs::path settings_;
    std::string ini_;
};

TEST_F(Desktop, SettingsAppliedAreKeptForTheNextStart) {
    // The alarm magnitude 4.5 and GMT in the dialog, OK; View, Legend.
    // (End: the newest quake with the end-of-list line under it, as a start
    // shows it; the legend's shorter list keeps the selection on the last
    // row.)
    const auto first =
        run("<wait 500>o<Tab><End><BS><BS><BS><BS>4.5<Tab><Up><F1><wait 500>vl<wait 500><End>"
            "<snap applied.png>" +
            std::string(kQuit));
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const std::string kept = read_file(settings_);
    for (const char* line : {"magnitude 4.5\n", "timezone gmt\n", "legend on\n", "enabled on\n"})
        EXPECT_NE(kept.find(line), std::string::npos) << line << " in\n" << kept;
    EXPECT_EQ(read_file(dir_ / "KESTRA.INI"), ini_) << "KESTRA.INI is never written";
    // The next start shows what the last one had applied.
    const auto second = run("<wait 500><End><snap started.png>" + std::string(kQuit));
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(differing(picture(dir_ / "applied.png"), picture(dir_ / "started.png")), 0);
    EXPECT_EQ(read_file(settings_), kept) << "nothing applied, nothing written";
}

// Full screen (F11) is kept too: the next start begins in it, so that F11
// there leaves it.
TEST_F(Desktop, FullScreenIsKept) {
    ASSERT_EQ(run("<wait 500><F11><wait 500>" + std::string(kQuit)).status, 0);
    EXPECT_NE(read_file(settings_).find("fullscreen on\n"), std::string::npos);
    ASSERT_EQ(run("<wait 500><F11><wait 500>" + std::string(kQuit)).status, 0);
    EXPECT_NE(read_file(settings_).find("fullscreen off\n"), std::string::npos);
}

// A magnitude given on the command line wins over the kept one; the kept
// settings it does not give stay in force.
TEST_F(Desktop, TheCommandLineWinsOverTheKeptSettings) {
    fs::create_directories(settings_.parent_path());
    const std::string kept = "[alarm]\nmagnitude 4.5\n[view]\nlegend on\n";
    write_file(settings_, kept);
    ASSERT_EQ(run("<wait 500><snap given.png>" + std::string(kQuit), "/A6").status, 0);
    EXPECT_EQ(read_file(settings_), kept);
    write_file(settings_, "[alarm]\nmagnitude 6\n[view]\nlegend on\n");
    ASSERT_EQ(run("<wait 500><snap kept.png>" + std::string(kQuit)).status, 0);
    EXPECT_EQ(differing(picture(dir_ / "given.png"), picture(dir_ / "kept.png")), 0);
}

TEST_F(Desktop, ADamagedSettingsFileIsNamedAndIgnored) {
    ASSERT_EQ(run("<wait 500><snap plain.png>" + std::string(kQuit)).status, 0);
    fs::create_directories(settings_.parent_path());
    const std::string damaged = "[view]\nlegend on\n[options]\nradius lots\n";
    write_file(settings_, damaged);
    const auto r = run("<wait 500><snap damaged.png>" + std::string(kQuit));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("\"" + settings_.string() + "\" is damaged (line 4"), std::string::npos)
        << r.err;
    EXPECT_EQ(differing(picture(dir_ / "plain.png"), picture(dir_ / "damaged.png")), 0)
        << "nothing of a damaged file is used";
    EXPECT_EQ(read_file(settings_), damaged) << "and it is left as it is";
}

// In a real window: a click on a list line, View and Legend by the mouse,
// F12; the screenshot is the headless screen after the same clicks, and
// the legend is kept.
TEST_F(Desktop, TheMouseInARealWindow) {
    if (testsupport::run_shell_in(dir_, "command -v Xvfb && command -v xdotool", "").status != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    const std::string clicks[] = {cell(7, 70), cell(1, 10), cell(2, 10)};
    std::string script = "<wait 500>";
    for (const std::string& c : clicks) script += "<click " + c + "><wait 300>";
    ASSERT_EQ(run(script + "<snap headless.png>" + kQuit).status, 0);
    fs::remove(settings_);

    testsupport::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << why;
    fs::create_directories(dir_ / "pictures");
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> env = {
        "TZ=UTC", std::string("KESTRA_CLOCK=") + kClock, "DISPLAY=" + x.name(),
        "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
        "XDG_PICTURES_DIR=" + (dir_ / "pictures").string(),
        // The X and SDL libraries keep allocations they free only by being
        // unloaded; the leak check is the headless runs'.
        std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
            "detect_leaks=0"};
    testsupport::ChildProcess monitor;
    ASSERT_TRUE(
        monitor.start({"./kestra", "/NOC"}, env, dir_, dir_ / "window.out", dir_ / "window.err"));
    const std::string display = "DISPLAY=" + x.name() + " ";
    std::string id;
    ASSERT_TRUE(testsupport::eventually(
        [&] {
            // The first window of that name.
            id = testsupport::run_shell_in(dir_, display + "xdotool search --name KESTRA", "").out;
            id = id.substr(0, id.find('\n'));
            return !id.empty();
        },
        60000ms))
        << "the window did not appear";
    std::this_thread::sleep_for(1500ms);  // the first drawing
    auto xdotool = [&](const std::string& args) {
        testsupport::run_shell_in(dir_, display + "xdotool " + args, "");
    };
    for (const std::string& c : clicks) {
        xdotool("mousemove --window " + id + " " + c + " click 1");
        std::this_thread::sleep_for(600ms);
    }
    xdotool("windowfocus --sync " + id + " 2>/dev/null");
    xdotool("key F12");
    fs::path shot;
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            for (const auto& f : fs::directory_iterator(dir_ / "pictures"))
                if (f.path().extension() == ".png") shot = f.path();
            return !shot.empty();
        },
        20000ms))
        << "F12 wrote no screenshot into the pictures folder";
    if (!shot.empty()) {
        EXPECT_EQ(differing(picture(shot), picture(dir_ / "headless.png")), 0)
            << "the window after the clicks differs from the headless screen";
    }
    EXPECT_NE(read_file(settings_).find("legend on\n"), std::string::npos);
    // A second screenshot shows the first one's word on the note row (row
    // 29), and nothing else changed.
    xdotool("key F12");
    fs::path second;
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            for (const auto& f : fs::directory_iterator(dir_ / "pictures"))
                if (f.path().extension() == ".png" && f.path() != shot) second = f.path();
            return !second.empty();
        },
        20000ms))
        << "the second F12 wrote no screenshot";
    if (!shot.empty() && !second.empty()) {
        const Surface a = picture(shot), b = picture(second);
        int on_note_row = 0, elsewhere = 0;
        for (int py = 0; py < a.height && a.height == b.height && a.width == b.width; ++py)
            for (int px = 0; px < a.width; ++px)
                if (a.at(px, py) != b.at(px, py) && !(py >= a.height - 16 && px >= (80 - 16) * 8))
                    ++(py >= 28 * 16 && py < 29 * 16 ? on_note_row : elsewhere);
        EXPECT_GT(on_note_row, 0) << "the note row does not tell where the screenshot went";
        EXPECT_EQ(elsewhere, 0);
    }
    xdotool("key Q");
    std::this_thread::sleep_for(1000ms);
    xdotool("key y");
    EXPECT_EQ(monitor.wait_exit(30000ms), 0)
        << read_file(dir_ / "window.out") << read_file(dir_ / "window.err");
}

}  // namespace
}  // namespace kestra
