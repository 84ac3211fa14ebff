// The real window under a virtual X server: it opens, keys typed into it
// arrive as their DOS codes, the mouse's clicks, drags and wheel as mouse
// actions, F11 fills the display, and its pixels equal the headless render.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "map/map.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/png.h"
#include "platform/sdl_screen.h"
#include "platform/speaker.h"
#include "tests/gfx/test_card.h"
#include "tests/support/virtual_display.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The X and SDL libraries keep some allocations until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11\nleak:libSDL2\nleak:libxcb\nleak:libdbus\nleak:libXi\nleak:libGLX\n"
           "leak:libEGL\nleak:libGL\nleak:libLLVM\nleak:swrast\nleak:dri\nleak:libXi\nleak:"
           "libXext\n";
}

namespace kestra {
namespace {

// SDL loads the X and GL libraries itself and unloads them when it shuts
// down; kept loaded, their allocations stay attributable to them (and so
// match the suppressions above) when the leak checker runs at exit.
void keep_window_libraries_loaded() {
    for (const char* lib :
         {"libX11.so.6", "libX11-xcb.so.1", "libxcb.so.1", "libXext.so.6", "libXcursor.so.1",
          "libXi.so.6", "libXrandr.so.2", "libXss.so.1", "libXfixes.so.3", "libXrender.so.1",
          "libGL.so.1", "libGLX.so.0", "libEGL.so.1", "libGLX_mesa.so.0", "libdbus-1.so.3",
          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

// How long the test waits for each step of the window system at most.  A
// loaded machine (parallel test jobs under the sanitizers) can be slow;
// every wait ends as soon as its condition holds.
constexpr auto kPatience = std::chrono::seconds(60);

using testsupport::VirtualDisplay;

// Runs the check until it holds or the patience runs out.
template <class Check>
bool eventually(Check check, std::chrono::milliseconds pause = std::chrono::milliseconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!check()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// The window's pixels as the X server holds them, compared with the
// surface: the picture at `placed` (a whole multiple of its size), each of
// its pixels looked at in the middle of the square that shows it.
int differing_pixels(Display* dpy, Window w, const Surface& s, PictureRect placed = {}) {
    if (placed.width == 0) placed = {0, 0, s.width, s.height};
    const int scale = placed.width / s.width;
    XImage* img = XGetImage(dpy, w, placed.x, placed.y, static_cast<unsigned>(placed.width),
                            static_cast<unsigned>(placed.height), AllPlanes, ZPixmap);
    if (!img) return -1;
    int diff = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const unsigned long px = XGetPixel(img, x * scale + scale / 2, y * scale + scale / 2);
            const Rgb8 want = to_rgb8(s.palette[s.at(x, y)]);
            const Rgb8 got{static_cast<uint8_t>((px >> 16) & 0xFF),
                           static_cast<uint8_t>((px >> 8) & 0xFF), static_cast<uint8_t>(px & 0xFF)};
            diff += !(got == want);
        }
    XDestroyImage(img);
    return diff;
}

TEST(SdlSmokeTest, WindowShowsTheFrameAndDeliversDosKeys) {
    MapContext map_;
    if (run("command -v Xvfb").empty() || run("command -v xdotool").empty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    VirtualDisplay x;
    std::string why;
    if (!x.start(&why, "1600x1200x24")) {
        ASSERT_FALSE(x.timed_out()) << why;
        GTEST_SKIP() << why;
    }
    setenv("DISPLAY", x.name().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);  // no GL driver in the virtual server

    keep_window_libraries_loaded();
    KeyboardScope keyboard;
    map_.kit.forget_screen();
    // Signals the program has not claimed stay as they were: SDL does not
    // take SIGINT or SIGTERM to turn them into the window's close (the Quit
    // key), so a terminal's Ctrl-C or a kill still reaches the program.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::unique_ptr<ScreenBackend> window = make_sdl_screen();
    ASSERT_TRUE(open_screen(0x12, window.get(), "KESTRA smoke test"));
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << sig;
    }
    draw_test_card(map_.kit);
    screen_present(true);

    std::string id;
    ASSERT_TRUE(eventually(
        [&] {
            screen_pump();
            id = run("xdotool search --name 'KESTRA smoke test' 2>/dev/null | head -1");
            return !id.empty();
        },
        std::chrono::milliseconds(50)))
        << "the window did not appear";
    const Window xid = std::strtoul(id.c_str(), nullptr, 10);
    Display* dpy = XOpenDisplay(x.name().c_str());
    ASSERT_NE(dpy, nullptr);

    // The window is twice the picture's size: the largest whole factor
    // that fits the 1600x1200 display.
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, xid, &attributes);
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 960);
    const PictureRect doubled{0, 0, 1280, 960};

    // The window maps asynchronously: present until its pixels settle.
    int diff = -1;
    eventually(
        [&] {
            screen_pump();
            screen_present(true);
            XSync(dpy, False);
            diff = differing_pixels(dpy, xid, screen_surface(), doubled);
            return diff == 0;
        },
        std::chrono::milliseconds(50));
    EXPECT_EQ(diff, 0) << "the window's pixels differ from the surface";
    // The same card rendered headless is the golden image: the window shows it too.
    Surface headless;
    ASSERT_TRUE(
        read_png(std::string(KESTRA_SOURCE_DIR) + "/tests/gfx/golden/test_card.png", headless));
    EXPECT_EQ(differing_pixels(dpy, xid, headless, doubled), 0)
        << "the window's pixels differ from the headless render";

    // Keys typed into the window.
    run("timeout 60 xdotool windowfocus --sync " + std::to_string(xid) + " 2>/dev/null");
    run("xdotool key --delay 5 Escape Tab Return BackSpace a shift+z F1 shift+Tab Home Up Prior "
        "Left Right End Down Next Delete alt+a alt+z alt+q alt+m alt+x");
    const std::vector<int> want = {27, 9,  13, 8,  'a', 'Z', 0,  59, 0,  15, 0,  71, 0,
                                   72, 0,  73, 0,  75,  0,   77, 0,  79, 0,  80, 0,  81,
                                   0,  83, 0,  30, 0,   44,  0,  16, 0,  50, 0,  45};
    std::vector<int> got;
    eventually([&] {
        while (key_waiting()) got.push_back(read_key());
        return got.size() >= want.size();
    });
    EXPECT_EQ(got, want);

    // The mouse: a click, a double click, a drag and the wheel, at window
    // points that are twice the picture's.
    const std::string win = " --window " + std::to_string(xid) + " ";
    auto mouse = [&](const std::string& actions, size_t count) {
        run("xdotool " + actions);
        std::vector<MouseAction> got_mouse;
        eventually([&] {
            MouseAction a;
            while (input_waiting())
                if (read_mouse_action(a))
                    got_mouse.push_back(a);
                else
                    read_key();
            return got_mouse.size() >= count;
        });
        return got_mouse;
    };
    auto is_click = [](const MouseAction& a, int at_x, int at_y, int clicks) {
        return a.kind == MouseAction::Kind::click && a.x == at_x && a.y == at_y &&
               a.clicks == clicks;
    };
    std::vector<MouseAction> m = mouse("mousemove" + win + "201 101 click 1", 1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(is_click(m[0], 100, 50, 1));
    m = mouse("mousemove" + win + "400 120 click --repeat 2 --delay 40 1", 2);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(is_click(m[0], 200, 60, 1));
    EXPECT_TRUE(is_click(m[1], 200, 60, 2));
    m = mouse("mousemove" + win + "20 20 mousedown 1 mousemove" + win + "300 240 mousemove" + win +
                  "600 400 mouseup 1",
              1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].kind, MouseAction::Kind::drag);
    EXPECT_EQ((Point{m[0].x, m[0].y}), (Point{10, 10}));
    EXPECT_EQ((Point{m[0].end_x, m[0].end_y}), (Point{300, 200}));
    m = mouse("mousemove" + win + "640 480 click 4 click 5", 2);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].kind, MouseAction::Kind::wheel);
    EXPECT_EQ(m[0].steps, 1);
    EXPECT_EQ((Point{m[0].x, m[0].y}), (Point{320, 240}));
    EXPECT_EQ(m[1].steps, -1);

    // A window resized to less than twice the picture: the picture at its
    // own size in the middle, between bars, and the mouse's points follow
    // it.  (A full screen places it the same way; without a window manager
    // the virtual server does not resize a window that asks for one.)
    run("xdotool windowsize " + std::to_string(xid) + " 1000 700");
    const PictureRect middle = fit_picture(1000, 700, 640, 480);
    ASSERT_EQ(middle, (PictureRect{180, 110, 640, 480}));
    EXPECT_TRUE(eventually([&] {
        screen_pump();
        screen_present(true);
        XSync(dpy, False);
        return differing_pixels(dpy, xid, screen_surface(), middle) == 0;
    })) << "the picture is not in the middle of the resized window";
    m = mouse("mousemove" + win + "210 150 click 1", 1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(is_click(m[0], 30, 40, 1));
    // F11 asks the window system for full screen and back; it is no key.
    run("xdotool key F11");
    EXPECT_TRUE(eventually([&] {
        screen_pump();
        return screen_full_screen();
    }));
    run("xdotool key F11");
    EXPECT_TRUE(eventually([&] {
        screen_pump();
        return !screen_full_screen();
    }));
    EXPECT_FALSE(key_waiting()) << "F11 reached the program as a key";

    // Ctrl-C and Ctrl-Break are a break, not a key.
    for (const char* keys : {"ctrl+c", "ctrl+Pause"}) {
        clear_break();
        run(std::string("xdotool key ") + keys);
        EXPECT_TRUE(eventually([] {
            screen_pump();
            return break_recorded();
        })) << keys;
        EXPECT_FALSE(key_waiting()) << keys;
    }

    // The idle wait sleeps in the window's event wait and another thread's
    // idle_wake ends it (the 60-second limit would fail the bound below).
    screen_pump();
    const auto t0 = std::chrono::steady_clock::now();
    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        idle_wake();
    });
    idle_wait(60000);
    waker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));

    // Sound without an audio device is silence, not an error.
    std::unique_ptr<SpeakerBackend> sound = make_sdl_speaker();
    set_speaker(sound.get());
    sound_signal(kSignalClick);
    set_speaker(nullptr);

    XCloseDisplay(dpy);
    close_screen();
    window.reset();
}

}  // namespace
}  // namespace kestra
