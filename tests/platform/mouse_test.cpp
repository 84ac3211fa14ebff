// The mouse through the key layer: scripted clicks, wheel turns and drags
// arrive as finished actions in order with the keys, at the picture's
// pixels of the window's points; the picture's place in a window or a full
// screen; F11 and F12 wherever the program is.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "platform/clock.h"
#include "platform/headless_screen.h"
#include "platform/keyboard.h"
#include "platform/png.h"

namespace kestra {
namespace {

using Kind = MouseAction::Kind;

MouseAction click(int x, int y, int clicks = 1) {
    MouseAction a;
    a.x = x;
    a.y = y;
    a.clicks = clicks;
    return a;
}
MouseAction wheel(int steps, int x, int y) {
    MouseAction a;
    a.kind = Kind::wheel;
    a.x = x;
    a.y = y;
    a.steps = steps;
    return a;
}
MouseAction drag(int x1, int y1, int x2, int y2) {
    MouseAction a;
    a.kind = Kind::drag;
    a.x = x1;
    a.y = y1;
    a.end_x = x2;
    a.end_y = y2;
    return a;
}

// What a loop that knows the mouse reads: key bytes and mouse actions.
using Input = std::variant<int, MouseAction>;

std::string show(const Input& in) {
    if (const int* k = std::get_if<int>(&in)) return "key " + std::to_string(*k);
    const MouseAction& a = std::get<MouseAction>(in);
    const char* kinds[] = {"click", "wheel", "drag"};
    return std::string(kinds[static_cast<int>(a.kind)]) + " " + std::to_string(a.x) + "," +
           std::to_string(a.y) + " to " + std::to_string(a.end_x) + "," + std::to_string(a.end_y) +
           " clicks " + std::to_string(a.clicks) + " steps " + std::to_string(a.steps);
}

// Reads everything waiting; the fake clock moves on by `step_ms` whenever
// nothing waits, so scripted waits pass.
std::vector<Input> drain_inputs(FakeClock& clock, HeadlessScreen& screen, int step_ms = 100) {
    std::vector<Input> out;
    for (int guard = 0; guard < 1000; ++guard) {
        if (!input_waiting()) {
            if (screen.script_done()) break;
            clock.advance_ms(step_ms);
            continue;
        }
        MouseAction a;
        if (read_mouse_action(a))
            out.emplace_back(a);
        else
            out.emplace_back(int{read_key()});
    }
    return out;
}

class MouseScript : public ::testing::Test {
  protected:
    void SetUp() override { set_clock(&clock_); }
    void TearDown() override {
        close_screen();
        set_clock(nullptr);
    }
    // Runs a script on a fresh screen (mode 12h unless given) and reads it.
    std::vector<Input> run(const std::string& script, int mode = 0x12) {
        HeadlessScreen& s = screens_.emplace_back();
        if (window_w_ > 0) s.set_window_size(window_w_, window_h_);
        std::string why;
        EXPECT_TRUE(s.add_script(script, &why)) << why;
        EXPECT_TRUE(open_screen(mode, &s));
        return drain_inputs(clock_, s);
    }
    void expect(const std::vector<Input>& got, const std::vector<Input>& want) {
        std::vector<std::string> g, w;
        for (const Input& i : got) g.push_back(show(i));
        for (const Input& i : want) w.push_back(show(i));
        EXPECT_EQ(g, w);
    }
    KeyboardScope keyboard_;  // the process's keyboard: the test's own
    FakeClock clock_{1000, 5000};
    std::deque<HeadlessScreen> screens_;
    int window_w_ = 0, window_h_ = 0;
};

struct MouseCase {
    const char* script;
    int window_w, window_h;  // 0: the picture's size
    std::vector<Input> want;
};

class MouseScriptCases : public MouseScript, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MouseScriptCases, DeliverTheActionsInOrderWithTheKeys) {
    window_w_ = GetParam().window_w;
    window_h_ = GetParam().window_h;
    expect(run(GetParam().script), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, MouseScriptCases,
    ::testing::Values(
        // In order with the keys, extended ones too.
        MouseCase{"a<click 10 20>b<Up>", 0, 0, {'a', click(10, 20), 'b', 0, 72}},
        // A second click near the first within the double-click time.
        MouseCase{"<click 10 20><click 12 17>", 0, 0, {click(10, 20), click(12, 17, 2)}},
        // ... not after it, and not elsewhere.
        MouseCase{"<click 10 20><wait 600><click 10 20>", 0, 0, {click(10, 20), click(10, 20)}},
        MouseCase{"<click 10 20><click 15 20>", 0, 0, {click(10, 20), click(15, 20)}},
        // A third quick click counts on.
        MouseCase{"<click 5 5><click 5 5><click 5 5>",
                  0,
                  0,
                  {click(5, 5), click(5, 5, 2), click(5, 5, 3)}},
        // A drag beyond the threshold; within it, a click where it began.
        MouseCase{"<drag 10 20 100 120>", 0, 0, {drag(10, 20, 100, 120)}},
        MouseCase{"<drag 10 20 14 16>", 0, 0, {click(10, 20)}},
        MouseCase{"<drag 10 20 15 20>", 0, 0, {drag(10, 20, 15, 20)}},
        // A drag ends a run of clicks.
        MouseCase{"<click 5 5><drag 5 5 50 50><click 5 5>",
                  0,
                  0,
                  {click(5, 5), drag(5, 5, 50, 50), click(5, 5)}},
        MouseCase{"<wheel 2 320 240><wheel -1 0 0>", 0, 0, {wheel(2, 320, 240), wheel(-1, 0, 0)}},
        // A window twice the picture's size: points halve.
        MouseCase{"<click 21 41><drag 0 0 1279 959><wheel 1 640 480>",
                  1280,
                  960,
                  {click(10, 20), drag(0, 0, 639, 479), wheel(1, 320, 240)}},
        // A wide window: the picture at its own size between bars 180
        // pixels wide; a point on the left bar lies left of the picture.
        MouseCase{"<click 180 0><click 179 479><click 819 100>",
                  1000,
                  480,
                  {click(0, 0), click(-1, 479), click(639, 100)}},
        // A window smaller than the picture: shrunk to half, points double.
        MouseCase{"<click 10 20>", 320, 240, {click(20, 40)}}));

TEST_F(MouseScript, LoopsThatReadOnlyKeysPassOverTheMouse) {
    HeadlessScreen& s = screens_.emplace_back();
    ASSERT_TRUE(s.add_script("<click 1 1><wheel 1 2 2>a<drag 1 1 90 90>"));
    ASSERT_TRUE(open_screen(0x12, &s));
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(read_key(), 'a');
    EXPECT_FALSE(key_waiting());
    EXPECT_FALSE(input_waiting());  // the drag went with the key test
}

TEST_F(MouseScript, DiscardDropsMouseActionsToo) {
    push_mouse_action(click(1, 1));
    push_key('a');
    discard_keys();
    EXPECT_FALSE(input_waiting());
    MouseAction a;
    EXPECT_FALSE(read_mouse_action(a));
}

TEST_F(MouseScript, ReadingAMouseActionNeverTakesAKey) {
    push_key('a');
    push_mouse_action(click(3, 4));
    MouseAction a;
    EXPECT_FALSE(read_mouse_action(a));
    EXPECT_EQ(read_key(), 'a');
    ASSERT_TRUE(read_mouse_action(a));
    EXPECT_EQ(a, click(3, 4));
}

// Only the left button makes clicks and drags; a release without its press
// (the press was outside the window) makes nothing.
TEST_F(MouseScript, OtherButtonsAndLoneReleasesMakeNothing) {
    InputSink& sink = keyboard_sink();
    sink.mouse_button(3, true, 5, 5, 1);
    sink.mouse_button(3, false, 5, 5, 1);
    sink.mouse_button(1, false, 5, 5, 1);
    sink.mouse_wheel(0, 5, 5);
    EXPECT_FALSE(keys_queued());
    // Moving back within the threshold after going beyond it is still a drag.
    sink.mouse_button(1, true, 5, 5, 1);
    sink.mouse_motion(30, 5);
    sink.mouse_button(1, false, 6, 5, 1);
    MouseAction a;
    ASSERT_TRUE(read_mouse_action(a));
    EXPECT_EQ(a, drag(5, 5, 6, 5));
}

TEST(MouseScriptErrors, AreRefusedWithAReason) {
    HeadlessScreen screen;
    for (const char* bad :
         {"<click 10>", "<click 10 20 30>", "<click a b>", "<click -1 5>", "<click 1  >",
          "<wheel 0 1 1>", "<wheel 101 1 1>", "<wheel 1 -1 1>", "<drag 1 2 3>", "<click 999999 1>",
          "<click 1 2x>", "<clickx 1 2>", "<click>"}) {
        std::string why;
        EXPECT_FALSE(screen.add_script(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    EXPECT_TRUE(screen.script_done());
}

struct FitCase {
    int area_w, area_h, picture_w, picture_h;
    PictureRect want;
};

class FitPicture : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPicture, ScalesByAWholeFactorWhereOneFits) {
    const FitCase& c = GetParam();
    const PictureRect r = fit_picture(c.area_w, c.area_h, c.picture_w, c.picture_h);
    EXPECT_EQ(r, c.want);
}

INSTANTIATE_TEST_SUITE_P(Areas, FitPicture,
                         ::testing::Values(FitCase{640, 480, 640, 480, {0, 0, 640, 480}},
                                           FitCase{1920, 1080, 640, 480, {320, 60, 1280, 960}},
                                           FitCase{1920, 1200, 800, 600, {160, 0, 1600, 1200}},
                                           FitCase{1366, 768, 800, 600, {283, 84, 800, 600}},
                                           FitCase{1024, 600, 800, 600, {112, 0, 800, 600}},
                                           FitCase{2560, 1440, 640, 480, {320, 0, 1920, 1440}},
                                           // Smaller than the picture: the same shape, shrunk.
                                           FitCase{700, 400, 800, 600, {83, 0, 533, 400}},
                                           FitCase{400, 700, 800, 600, {0, 200, 400, 300}},
                                           FitCase{0, 480, 640, 480, {0, 0, 0, 0}}));

TEST(AreaToPicture, RoundsDownOnBothSidesOfThePicture) {
    const PictureRect r{320, 60, 1280, 960};  // 640x480 at twice its size
    auto at = [&](int x, int y) { return area_to_picture(r, 640, 480, {x, y}); };
    EXPECT_EQ(at(320, 60), (Point{0, 0}));
    EXPECT_EQ(at(321, 61), (Point{0, 0}));
    EXPECT_EQ(at(322, 62), (Point{1, 1}));
    EXPECT_EQ(at(1599, 1019), (Point{639, 479}));
    EXPECT_EQ(at(1600, 1020), (Point{640, 480}));
    EXPECT_EQ(at(319, 59), (Point{-1, -1}));
    EXPECT_EQ(at(0, 0), (Point{-160, -30}));
}

// F11 and F12 belong to the screen, not to the program: neither is a key.
TEST_F(MouseScript, F11TogglesFullScreenAndF12SavesAScreenshotAndANotice) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestra_f12_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    set_screenshot_folder(dir.string());
    HeadlessScreen& s = screens_.emplace_back();
    ASSERT_TRUE(s.add_script("<F11>a<wait 100><F12>b<wait 100><F11>c"));
    ASSERT_TRUE(open_screen(0x12, &s));
    screen_painter().set_colour(5);
    screen_painter().set_pixel(7, 9);
    EXPECT_FALSE(screen_full_screen());
    EXPECT_EQ(read_key(), 'a');
    EXPECT_TRUE(screen_full_screen());
    ScreenshotNotice notice;
    EXPECT_FALSE(take_screenshot_notice(notice));
    clock_.advance_ms(100);
    EXPECT_EQ(read_key(), 'b');
    ASSERT_TRUE(take_screenshot_notice(notice));
    EXPECT_TRUE(notice.saved);
    EXPECT_EQ(std::filesystem::path(notice.path).parent_path(), dir);
    EXPECT_EQ(notice.path.rfind(".png"), notice.path.size() - 4);
    Surface back;
    ASSERT_TRUE(read_png(notice.path, back));
    EXPECT_EQ(back.at(7, 9), 5);
    EXPECT_FALSE(take_screenshot_notice(notice));  // told once
    clock_.advance_ms(100);
    EXPECT_EQ(read_key(), 'c');
    EXPECT_FALSE(screen_full_screen());
    EXPECT_FALSE(input_waiting());

    // A folder that cannot be written: the notice says why.
    set_screenshot_folder((dir / "missing").string());
    screenshot_key();
    ASSERT_TRUE(take_screenshot_notice(notice));
    EXPECT_FALSE(notice.saved);
    EXPECT_FALSE(notice.reason.empty());
    set_screenshot_folder(".");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestra
