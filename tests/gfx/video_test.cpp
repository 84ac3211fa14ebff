// Video start-up and restore on the headless back-end, and the failure path.
#include "ui/video.h"

#include <gtest/gtest.h>

#include "core/exit_steps.h"
#include "map/kit.h"
#include "map/map.h"
#include "platform/headless_screen.h"

namespace kestra {
namespace {

// Runs the video start-up against back-ends that need no real display: the fixture's headless
// screen, or this one, whose open always fails. A test registers a back-end, may choose a mode,
// then opens the video with a kit and reads the result back from the global screen state. Back-end
// and mode are process-wide settings that open_video picks up, so they have to be set before it.
// The failure tests expect status 7, first as a return value and then as the exit status of the
// process.
class RefusingScreen final : public ScreenBackend {
  public:
    bool open(const Surface&, const std::string&) override { return false; }
    void present(const Surface&) override {}
    void poll(InputSink&) override {}
    void close() override {}
};

// The back-ends belong to the fixture: the screen is still registered when
// TearDown restores the video, so it must outlive the test body.
struct VideoFixture : ::testing::Test {
    void TearDown() override {
        // Restoring comes first, while the back-end is still registered and alive; the pointer is
        // then cleared before the fixture's members are destroyed.
        restore_video();
        set_video_backend(nullptr);
        // Back to automatic choice, or a mode set by one test, such as 0x102, would carry over to
        // the next one in the same process.
        set_video_mode(0);
    }
    HeadlessScreen screen;
    RefusingScreen refusing;
    Kit kit;  // the map's kit, made ready on the screen
};

using VideoTest = VideoFixture;

TEST_F(VideoTest, AutomaticModeIs640x480WithTheKestraPalette) {
    set_video_backend(&screen);
    ASSERT_EQ(open_video(kit), 0);
    EXPECT_TRUE(graphics_active());
    EXPECT_TRUE(screen.is_open());
    EXPECT_EQ(screen_mode(), 0x12);
    EXPECT_EQ(screen_surface().width, 640);
    EXPECT_EQ(screen_surface().height, 480);
    // 640x480 in cells of 8x16 pixels gives 640 / 8 = 80 columns and 480 / 16 = 30 rows.
    EXPECT_EQ(text_metrics().columns, 80);
    EXPECT_EQ(text_metrics().rows, 30);
    EXPECT_EQ(screen_palette(0), (Rgb6{0, 42, 42}));
    EXPECT_EQ(screen_palette(3), (Rgb6{0, 0, 0}));
    EXPECT_EQ(screen_palette(14), (Rgb6{63, 63, 21}));
    EXPECT_TRUE(kit.kit_ready());
    // TearDown restores again after this, so a second restore_video with no screen open must do no
    // harm.
    restore_video();
    EXPECT_FALSE(graphics_active());
    EXPECT_FALSE(screen.is_open());
    EXPECT_FALSE(screen_is_open());
}

// The screen's 16 colours as 6-bit red, green and blue levels, entry by
// entry, as the running screen holds them after the start-up.
struct PaletteCase {
    int index;
    Rgb6 colour;
};

// The fixture already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class VideoPaletteTest : public VideoFixture, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(VideoPaletteTest, EntryHasItsLevels) {
    set_video_backend(&screen);
    ASSERT_EQ(open_video(kit), 0);
    EXPECT_EQ(screen_palette(GetParam().index), GetParam().colour);
    // Screen and source table are each held against the literal levels, so a wrong table entry
    // cannot pass merely because the screen agrees with it.
    EXPECT_EQ(kestra_palette()[static_cast<size_t>(GetParam().index)], GetParam().colour);
}

// The levels are multiples of 21 up to the 6-bit maximum of 63. Black is entry 3, not entry 0.
INSTANTIATE_TEST_SUITE_P(
    Entries, VideoPaletteTest,
    ::testing::Values(PaletteCase{0, {0, 42, 42}}, PaletteCase{1, {0, 0, 21}},
                      PaletteCase{2, {0, 42, 0}}, PaletteCase{3, {0, 0, 0}},
                      PaletteCase{4, {42, 0, 0}}, PaletteCase{5, {42, 0, 42}},
                      PaletteCase{6, {42, 21, 0}}, PaletteCase{7, {42, 42, 42}},
                      PaletteCase{8, {21, 21, 21}}, PaletteCase{9, {21, 21, 63}},
                      PaletteCase{10, {21, 63, 21}}, PaletteCase{11, {21, 63, 63}},
                      PaletteCase{12, {63, 21, 21}}, PaletteCase{13, {63, 21, 63}},
                      PaletteCase{14, {63, 63, 21}}, PaletteCase{15, {63, 63, 63}}));

struct ModeCase {
    int mode, width, height, colours, rows;
};

class VideoModeTest : public VideoFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(VideoModeTest, ChosenModeGivesItsSurface) {
    set_video_backend(&screen);
    ASSERT_TRUE(set_video_mode(GetParam().mode));
    ASSERT_EQ(open_video(kit), 0);
    EXPECT_EQ(screen_surface().width, GetParam().width);
    EXPECT_EQ(screen_surface().height, GetParam().height);
    EXPECT_EQ(screen_surface().colours, GetParam().colours);
    EXPECT_EQ(text_metrics().rows, GetParam().rows);
}

// Rows are the height divided by the text cell's height, rounded down: 200 / 8 and 350 / 14 give
// 25, 480 / 16 gives 30, and 600 / 16 = 37.5 gives 37.
INSTANTIATE_TEST_SUITE_P(
    Modes, VideoModeTest,
    ::testing::Values(ModeCase{0x06, 640, 200, 2, 25}, ModeCase{0x0E, 640, 200, 16, 25},
                      ModeCase{0x0F, 640, 350, 2, 25}, ModeCase{0x10, 640, 350, 16, 25},
                      ModeCase{0x11, 640, 480, 2, 30}, ModeCase{0x12, 640, 480, 16, 30},
                      ModeCase{0x13, 320, 200, 256, 25}, ModeCase{0x102, 800, 600, 16, 37}));

TEST_F(VideoTest, NoScreenPrintsTheErrorAndGivesStatus7) {
    set_video_backend(&refusing);
    // Capturing starts before the open because the message is printed during that call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_video(kit), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nVideo error: incompatible video mode.\n");
    EXPECT_FALSE(graphics_active());
    restore_video();  // harmless
}

TEST_F(VideoTest, StartVideoRegistersItsExitSteps) {
    ExitStepsScope steps;
    set_video_backend(&screen);
    start_video(kit);
    // Must stop the test on a mismatch, since the next lines index both steps.
    ASSERT_EQ(exit_state().steps.size(), 2u);
    EXPECT_STREQ(exit_state().steps[0].name, "restore_text_screen");
    EXPECT_STREQ(exit_state().steps[1].name, "restore_video");
    add_exit_message("last words");
    testing::internal::CaptureStdout();
    run_exit_steps();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "last words\n");
    EXPECT_FALSE(graphics_active());
    EXPECT_FALSE(screen.is_open());
}

// EXPECT_EXIT runs the block in a child process, so the back-end registered there never reaches
// the other tests. A start_video that returned would fail the test.
TEST(VideoDeathTest, NoScreenEndsTheProgramWithStatus7) {
    EXPECT_EXIT(
        {
            ExitStepsScope steps;
            RefusingScreen refusing;
            set_video_backend(&refusing);
            Kit kit;
            start_video(kit);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST_F(VideoTest, UnsupportedModesAreRefusedBySetting) {
    EXPECT_FALSE(set_video_mode(0x104));
    EXPECT_FALSE(set_video_mode(3));
    EXPECT_TRUE(set_video_mode(0x102));
    EXPECT_TRUE(set_video_mode(0));  // choose automatically
}

// The start-up modes: 6, 0Eh to 13h and 102h, and no other.
struct SupportCase {
    int mode;
    bool supported;
};

class VideoSupportTest : public ::testing::TestWithParam<SupportCase> {};

TEST_P(VideoSupportTest, ModeIsAcceptedOrNot) {
    EXPECT_EQ(video_mode_supported(GetParam().mode), GetParam().supported);
}

// The refused modes include the neighbours of the accepted ones: 0x0D and 0x14 around 0x0E to
// 0x13, 0x101 and 0x103 around 0x102. Mode 0 is unsupported here although set_video_mode accepts
// it, because it asks for an automatic choice and names no mode.
INSTANTIATE_TEST_SUITE_P(
    Modes, VideoSupportTest,
    ::testing::Values(SupportCase{0x06, true}, SupportCase{0x0E, true}, SupportCase{0x0F, true},
                      SupportCase{0x10, true}, SupportCase{0x11, true}, SupportCase{0x12, true},
                      SupportCase{0x13, true}, SupportCase{0x102, true}, SupportCase{0, false},
                      SupportCase{3, false}, SupportCase{4, false}, SupportCase{5, false},
                      SupportCase{7, false}, SupportCase{0x0D, false}, SupportCase{0x14, false},
                      SupportCase{0x100, false}, SupportCase{0x101, false},
                      SupportCase{0x103, false}, SupportCase{0x104, false}));

}  // namespace
}  // namespace kestra
