// The whole road: a feed that changes between polls, served on the
// loopback address, polled by kfeed onto a pseudo-terminal, read by the
// monitor (headless) on the demo's map of Southern California.  The list
// data file must hold the fixtures' events, their revision and deletion;
// the screen shows them on the map.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kfeed_fixtures.h"
#include "platform/png.h"
#include "platform/surface.h"
#include "tests/support/child_process.h"
#include "tests/support/demo_kit.h"
#include "tests/support/golden_png.h"
#include "tests/support/scratch_dir.h"

namespace kestra {
namespace {

using namespace kfeedtest;

TEST(KfeedMonitor, TheFeedsEventsArriveOnTheMap) {
    const fs::path dir = testsupport::stage_demo_kit("kfeed_monitor_");
    FeedServer server;
    ASSERT_TRUE(server.start(dir)) << read_file(dir / "server.err");
    // The feed's box is the kit's view (KESTRA.INI in the folder).
    testsupport::ChildProcess feeder;
    const std::string pty = start_on_pty(
        feeder,
        {"--url", server.url("/changing"), "--interval", "2", "--pty", "--settings", "9600,N,8,1"},
        dir);
    ASSERT_FALSE(pty.empty()) << read_file(dir / "kfeed.err");
    // Both polls take a few seconds; then a picture and Quit.
    std::ofstream(dir / "keys.txt") << "<wait 12000><snap feed.png>Q<wait 1000>y";
    testsupport::ChildProcess monitor;
    ASSERT_TRUE(monitor.start(
        {"./kestra", "/COM1:9600,N,8,1", "/A6.8"},
        {"TZ=UTC", "KESTRA_COM1=" + pty, "KESTRA_RUNTIME_DIR=" + (dir / "run").string(),
         "KESTRA_CLOCK=2026-12-31T08:00:05Z", "KESTRA_HEADLESS=" + (dir / "keys.txt").string()},
        dir, dir / "kestra.out", dir / "kestra.err"));
    EXPECT_EQ(monitor.wait_exit(60000ms), 0)
        << read_file(dir / "kestra.out") << read_file(dir / "kestra.err");
    EXPECT_EQ(feeder.terminate(), 0) << read_file(dir / "kfeed.err");

    // What the monitor kept: the events (with its own place names after
    // them), the feed's place names, the revision and the deletion.
    std::vector<std::string> both = kDay1;
    both.insert(both.end(), kDay2.begin(), kDay2.end());
    const std::vector<std::string> lines = data_lines(dir / "kestra.dat");
    EXPECT_EQ(cut_like(lines, both), both) << read_file(dir / "kfeed.err");

    // The screen: the four quakes left (the deleted one gone) on the map,
    // the newest selected.  The status line's clock is left out.
    Surface shot;
    ASSERT_TRUE(read_png((dir / "feed.png").string(), shot));
    const int cw = shot.width / 80, ch = shot.height / 30;
    for (int y = 29 * ch; y < shot.height; ++y)
        for (int x = 64 * cw; x < shot.width; ++x)
            shot.pixels[static_cast<size_t>(y * shot.width + x)] = 0;
    testsupport::expect_golden_png(kSource + "/tests/kfeed/golden/monitor_feed.png", shot);
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace kestra
