// The pager line end to end while the monitor is busy: kfeed and pagersim
// write a feed onto a pseudo-terminal at 1200, 9600 and 115200 baud, and
// the real monitor reads it with the alarm sounding for every event (/A0),
// in a window under Xvfb (its sound recorded by SDL's disk audio driver) or
// headless (its speaker taking the tones' time as a sound device does),
// with the options dialog opening, the blanker on, a map of 300,000 points
// redrawn again and again, or a data file of 1,000,000 lines read again.
// Every event sent must be in the data file once: the monitor's data file
// is, byte for byte, what kdecode makes of the same messages.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/demo_kit.h"
#include "tests/support/program_run.h"
#include "tests/support/virtual_display.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::eventually;
using testsupport::read_file;
using testsupport::write_file;

const std::string kBinary = KESTRA_BINARY_DIR;
const std::string kSource = KESTRA_SOURCE_DIR;
const std::string kKfeed = kBinary + "/tools/kfeed/kfeed";
const std::string kPagersim = kBinary + "/tools/pagersim/pagersim";
const std::string kKdecode = kBinary + "/tools/kdecode/kdecode";
// The events fall in the hours before the monitor's clock starts.
const char kClockStart[] = "2026-12-31T08:00:05Z";
constexpr int64_t kFirstEventMs = 1798675200000;  // 2026-12-31 00:00:00 GMT

// A GeoJSON summary of `n` quakes inside the demo's view (Southern
// California), one a minute, each with its place: kfeed sends each as an
// event message and a comment.
std::string feed_of(int n) {
    std::ostringstream out;
    out << "{\"type\":\"FeatureCollection\",\"features\":[";
    for (int i = 0; i < n; ++i) {
        const int64_t t = kFirstEventMs + int64_t{i} * 60000;
        char feature[512];
        std::snprintf(feature, sizeof feature,
                      "%s{\"type\":\"Feature\",\"id\":\"ci%08d\",\"properties\":{\"mag\":%.1f,"
                      "\"place\":\"%d km %s of Testville, CA\",\"time\":%lld,\"updated\":%lld,"
                      "\"net\":\"ci\",\"code\":\"%08d\",\"magType\":\"ml\",\"type\":"
                      "\"earthquake\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[%.4f,"
                      "%.4f,%.1f]}}",
                      i ? "," : "", 50000000 + i, 1.0 + (i * 7 % 50) / 10.0, 3 + i % 40,
                      i % 2 ? "NNE" : "SW", static_cast<long long>(t),
                      static_cast<long long>(t + 60000), 50000000 + i, -120.5 + (i % 37) * 0.1,
                      32.8 + (i % 29) * 0.12, 2.0 + i % 15);
        out << feature;
    }
    out << "]}";
    return out.str();
}

// What sends the feed.
struct Sender {
    enum Program { kKfeedProgram, kPagersimProgram } program;
    int baud;
};

// What keeps the monitor busy meanwhile, besides the alarm.
struct Busy {
    std::vector<std::string> options;              // more start-up options
    std::string keys;                              // the headless key script
    int64_t start_delay_ms = 0;                    // before pagersim sends
    std::function<void(const fs::path&)> prepare;  // the kit or the data file
};

std::string with_kit_overlay(const std::string& ini, const std::string& line) {
    const std::string section = "[mapfiles]\n";
    std::string out = ini;
    out.insert(out.find(section) + section.size(), line + "\n");
    return out;
}

class LineEndToEnd : public ::testing::Test {
  protected:
    void TearDown() override {
        if (!HasFailure() && !dir_.empty()) fs::remove_all(dir_);
    }

    // Makes the feed, its messages (kfeed --lines) and the data file
    // kdecode makes of them, in the demo kit's folder.
    void prepare(const std::string& name, int events) {
        dir_ = testsupport::stage_demo_kit("kestra-line-" + name + "-");
        write_file(dir_ / "feed.geojson", feed_of(events));
        const testsupport::RunResult made = testsupport::run_program(
            kKfeed,
            {"--file", "feed.geojson", "--lines", "messages.txt", "--state", "reference.state"}, "",
            dir_);
        ASSERT_EQ(made.status, 0) << made.err;
        const testsupport::RunResult decoded = testsupport::run_program(
            kKdecode, {"--data", "reference.dat", "--lines", "messages.txt"}, "", dir_);
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        reference_ = read_file(dir_ / "reference.dat");
        ASSERT_EQ(std::count(reference_.begin(), reference_.end(), '\n'), 4 + 2 * events)
            << "an event line (with the nearest place) and the feed's comment for every event";
    }

    // The monitor's data file once every message is in, then ended: true
    // when it holds what it held before followed by the reference's lines.
    void run(Sender sender, const Busy& busy, bool window) {
        if (busy.prepare) busy.prepare(dir_);
        std::string before;
        if (fs::exists(dir_ / "kestra.dat")) {
            before = read_file(dir_ / "kestra.dat");
            // The reference's lines come after the lines already there.
            expected_ = before + reference_.substr(header_length(reference_));
        } else {
            expected_ = reference_;
        }

        const std::string baud = std::to_string(sender.baud);
        ChildProcess feed;
        const std::string pty =
            sender.program == Sender::kKfeedProgram
                ? testsupport::start_line_sender(
                      feed,
                      {kKfeed, "--file", "feed.geojson", "--pty", "--settings", "9600,N,8,1",
                       "--baud", baud, "--state", "live.state"},
                      dir_, "kfeed")
                : testsupport::start_line_sender(
                      feed,
                      {kPagersim, "--pty", "--baud", baud, "--pause", "0", "--start-delay",
                       std::to_string(busy.start_delay_ms), "--linger", "600000", "messages.txt"},
                      dir_, "pagersim");
        ASSERT_FALSE(pty.empty()) << read_file(dir_ / "kfeed.err")
                                  << read_file(dir_ / "pagersim.err");

        std::vector<std::string> env = {"TZ=UTC", "KESTRA_COM1=" + pty,
                                        "KESTRA_RUNTIME_DIR=" + (dir_ / "run").string(),
                                        std::string("KESTRA_CLOCK=") + kClockStart};
        testsupport::VirtualDisplay x;
        if (window) {
            std::string why;
            ASSERT_TRUE(x.start(&why)) << why;
            env.push_back("DISPLAY=" + x.name());
            env.push_back("SDL_AUDIODRIVER=disk");
            env.push_back("SDL_DISKAUDIOFILE=" + (dir_ / "audio.raw").string());
            // The X and SDL libraries keep allocations they free only by
            // being unloaded; the leak check is the headless runs'.
            const char* asan = std::getenv("ASAN_OPTIONS");
            env.push_back(std::string("ASAN_OPTIONS=") +
                          (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
        } else {
            write_file(dir_ / "keys.txt", busy.keys);
            env.push_back("KESTRA_HEADLESS=" + (dir_ / "keys.txt").string());
            env.push_back("KESTRA_SPEAKER_LOG=" + (dir_ / "speaker.log").string());
        }
        std::vector<std::string> argv = {"./kestra", "/COM1:9600,N,8,1", "/A0"};
        argv.insert(argv.end(), busy.options.begin(), busy.options.end());
        ChildProcess monitor;
        ASSERT_TRUE(monitor.start(argv, env, dir_, dir_ / "kestra.out", dir_ / "kestra.err"));

        // Until the file is as long as it should be, or has not grown for
        // 20 s (what is missing then never comes).
        bool complete = false;
        const auto first =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(busy.start_delay_ms);
        for (auto [size, since] = std::pair{uintmax_t{0}, first};
             std::chrono::steady_clock::now() - since < 20s; std::this_thread::sleep_for(50ms)) {
            std::error_code ec;
            const uintmax_t now = fs::file_size(dir_ / "kestra.dat", ec);
            if (!ec && now >= expected_.size()) {
                complete = true;
                break;
            }
            if (!ec && now != size) size = now, since = std::chrono::steady_clock::now();
        }
        // Anything more would come now.
        std::this_thread::sleep_for(complete ? 1500ms : 0ms);
        EXPECT_EQ(monitor.terminate(30000ms), 128 + SIGTERM) << read_file(dir_ / "kestra.err");
        feed.terminate();
        const std::string got = read_file(dir_ / "kestra.dat");
        EXPECT_TRUE(got == expected_) << "the data file differs from kdecode's:\n"
                                      << first_difference(got, expected_);
        EXPECT_EQ(read_file(dir_ / "kestra.err").find("lost"), std::string::npos)
            << read_file(dir_ / "kestra.err");
        // The alarm sounded meanwhile.
        if (window) {
            EXPECT_GT(testsupport::alarm_tones(read_file(dir_ / "audio.raw")), 0)
                << "no alarm tone was played";
        } else {
            EXPECT_NE(read_file(dir_ / "speaker.log").find(" 1491.477 1491.477 55\n"),
                      std::string::npos)
                << "no alarm tone was played";
        }
    }

    static size_t header_length(const std::string& data) {
        size_t at = 0;
        for (int i = 0; i < 4 && at != std::string::npos; ++i) at = data.find('\n', at) + 1;
        return at;
    }

    static std::string first_difference(const std::string& got, const std::string& want) {
        std::istringstream g(got), w(want);
        std::string a, b;
        for (int line = 1;; ++line) {
            const bool more_a = static_cast<bool>(std::getline(g, a));
            const bool more_b = static_cast<bool>(std::getline(w, b));
            if (!more_a && !more_b) return "(the same lines)";
            if (!more_a || !more_b || a != b)
                return "line " + std::to_string(line) + ":\n  got:  " + (more_a ? a : "(end)") +
                       "\n  want: " + (more_b ? b : "(end)");
        }
    }

    fs::path dir_;
    std::string reference_;
    std::string expected_;
};

// --- The alarm for every event, headless and in a window -----------------

TEST_F(LineEndToEnd, Kfeed9600HeadlessWithTheAlarm) {
    prepare("kfeed9600", 40);
    run({Sender::kKfeedProgram, 9600}, {}, false);
}

TEST_F(LineEndToEnd, Kfeed1200HeadlessWithTheAlarm) {
    prepare("kfeed1200", 4);
    run({Sender::kKfeedProgram, 1200}, {}, false);
}

TEST_F(LineEndToEnd, Pagersim115200HeadlessWithTheAlarm) {
    prepare("pagersim115200", 240);
    run({Sender::kPagersimProgram, 115200}, {}, false);
}

TEST_F(LineEndToEnd, Kfeed9600InAWindowWithTheAlarm) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    prepare("window9600", 40);
    run({Sender::kKfeedProgram, 9600}, {}, true);
}

TEST_F(LineEndToEnd, Pagersim115200InAWindowWithTheAlarm) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    prepare("window115200", 240);
    run({Sender::kPagersimProgram, 115200}, {}, true);
}

// --- Other work that holds the main loop -------------------------------------

TEST_F(LineEndToEnd, TheOptionsDialogOpenedAgainAndAgain) {
    prepare("options", 40);
    std::string keys;
    for (int i = 0; i < 40; ++i) keys += "<wait 150>O";
    Busy busy;
    busy.keys = keys;
    run({Sender::kKfeedProgram, 9600}, busy, false);
}

// The blanker starts a minute after the last key; the feed comes after it.
TEST_F(LineEndToEnd, TheFeedArrivesOnTheBlankedScreen) {
    prepare("blanker", 20);
    Busy busy;
    busy.options = {"/SA1"};
    busy.start_delay_ms = 63000;
    run({Sender::kPagersimProgram, 9600}, busy, false);
}

TEST_F(LineEndToEnd, AMapOf300000PointsRedrawnAgainAndAgain) {
    prepare("refresh", 40);
    Busy busy;
    busy.prepare = [](const fs::path& dir) {
        // A text polyline that zigzags across the view.
        std::string points;
        points.reserve(300000 * 20);
        char line[64];
        for (int i = 0; i < 300000; ++i) {
            std::snprintf(line, sizeof line, "%.5f %.5f\n", -121.5 + (i % 6000) * 0.001,
                          32.4 + (i % 2) * 4.2 + (i / 6000) * 0.001);
            points += line;
        }
        write_file(dir / "zigzag.txt", points);
        write_file(dir / "KESTRA.INI",
                   with_kit_overlay(read_file(dir / "KESTRA.INI"), "zigzag.txt polyline color 1"));
    };
    for (int i = 0; i < 25; ++i) busy.keys += "<wait 200>F";
    run({Sender::kKfeedProgram, 9600}, busy, false);
}

TEST_F(LineEndToEnd, ADataFileOfAMillionLinesReadAgain) {
    prepare("reload", 40);
    Busy busy;
    busy.prepare = [](const fs::path& dir) {
        const int status =
            std::system(("python3 " + kSource + "/scripts/gen-list-file.py " +
                         (dir / "kestra.dat").string() + " --lines 1000000 --end 2026-12-30T00:00")
                            .c_str());
        ASSERT_EQ(status, 0);
    };
    // Edit, Restore list: the whole file read again, three times.
    busy.keys = "<wait 1000>EL<wait 2000>EL<wait 2000>EL";
    run({Sender::kKfeedProgram, 9600}, busy, false);
}

}  // namespace
}  // namespace kestra
