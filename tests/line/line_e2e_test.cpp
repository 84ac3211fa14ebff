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
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pager/raw_log.h"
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
    // Called while the messages come in, with the data file's size.
    std::function<void(const fs::path&, uintmax_t)> meanwhile;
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

        ChildProcess feed;
        const std::string pty = start_sender(feed, sender, busy.start_delay_ms);
        ASSERT_FALSE(pty.empty()) << read_file(dir_ / "kfeed.err")
                                  << read_file(dir_ / "pagersim.err");
        testsupport::VirtualDisplay x;
        ChildProcess monitor;
        start_monitor(monitor, pty, busy, window, x);
        const bool complete = wait_for_data(expected_.size(), busy.start_delay_ms, busy.meanwhile);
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

    // Starts kfeed (on the feed) or pagersim (on its messages) on a
    // pseudo-terminal of its own; the line's name.
    std::string start_sender(ChildProcess& feed, Sender sender, int64_t start_delay_ms) {
        const std::string baud = std::to_string(sender.baud);
        if (sender.program == Sender::kKfeedProgram)
            return testsupport::start_line_sender(
                feed,
                {kKfeed, "--file", "feed.geojson", "--pty", "--settings", "9600,N,8,1", "--baud",
                 baud, "--state", "live.state"},
                dir_, "kfeed");
        return testsupport::start_line_sender(
            feed,
            {kPagersim, "--pty", "--baud", baud, "--pause", "0", "--start-delay",
             std::to_string(start_delay_ms), "--linger", "600000", "messages.txt"},
            dir_, "pagersim");
    }

    // The monitor on the line, with the alarm for every event (/A0):
    // headless with the busy run's keys, or in a window on `x`.
    void start_monitor(ChildProcess& monitor, const std::string& pty, const Busy& busy, bool window,
                       testsupport::VirtualDisplay& x) {
        std::vector<std::string> env = {"TZ=UTC", "KESTRA_COM1=" + pty,
                                        "KESTRA_RUNTIME_DIR=" + (dir_ / "run").string(),
                                        std::string("KESTRA_CLOCK=") + kClockStart};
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
        ASSERT_TRUE(monitor.start(argv, env, dir_, dir_ / "kestra.out", dir_ / "kestra.err"));
    }

    // Until the data file is `size` bytes long (true), or has not grown for
    // a minute after the first `start_delay_ms` (what is missing then never
    // comes; a machine loaded with other test jobs and builds can take long
    // to start the monitor and read a large file under the sanitizers).
    bool wait_for_data(uintmax_t size, int64_t start_delay_ms,
                       const std::function<void(const fs::path&, uintmax_t)>& meanwhile = {}) {
        const auto first =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(start_delay_ms);
        for (auto [last, since] = std::pair{uintmax_t{0}, first};
             std::chrono::steady_clock::now() - since < 60s; std::this_thread::sleep_for(50ms)) {
            std::error_code ec;
            const uintmax_t now = fs::file_size(dir_ / "kestra.dat", ec);
            if (ec) continue;
            if (now >= size) return true;
            if (now != last) last = now, since = std::chrono::steady_clock::now();
            if (meanwhile) meanwhile(dir_, now);
        }
        return false;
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
        // A text polyline like a long shore: a winding walk of short
        // steps across the view.
        std::string points;
        points.reserve(300000 * 20);
        char line[64];
        double lon = -121.4, lat = 32.5;
        for (int i = 0; i < 300000; ++i) {
            const double turn = (i % 997) * 0.0063 + (i / 5000) * 0.7;
            lon += 0.00002 * 300 * std::cos(turn) * 0.5 + 0.00002;
            lat += 0.00002 * 300 * std::sin(turn) * 0.5 + 0.000012;
            std::snprintf(line, sizeof line, "%.5f %.5f\n", lon, lat);
            points += line;
        }
        write_file(dir / "shore.txt", points);
        write_file(dir / "KESTRA.INI",
                   with_kit_overlay(read_file(dir / "KESTRA.INI"), "shore.txt polyline color 1"));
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
    // The file is read at start-up while the feed is already coming (the
    // port opens first), and again with Edit, Restore list.
    busy.keys = "<wait 500>EL";
    run({Sender::kKfeedProgram, 9600}, busy, false);
}

// The raw message log on a full disk (/dev/full in its place), and then
// with space again: the failure is told once, no record is cut, and the
// records written once there is space read back whole.
TEST_F(LineEndToEnd, TheRawLogOnAFullDiskAndThenWithSpaceAgain) {
    prepare("rawlog", 20);
    Busy busy;
    busy.options = {"/MSG"};
    busy.prepare = [](const fs::path& dir) { fs::create_symlink("/dev/full", dir / "kestra.msg"); };
    bool replaced = false;
    const size_t half = reference_.size() / 2;
    busy.meanwhile = [&](const fs::path& dir, uintmax_t data_size) {
        if (replaced || data_size < half) return;
        fs::remove(dir / "kestra.msg.new");
        write_file(dir / "kestra.msg.new", "");
        fs::rename(dir / "kestra.msg.new", dir / "kestra.msg");
        replaced = true;
    };
    run({Sender::kPagersimProgram, 9600}, busy, false);
    ASSERT_TRUE(replaced);
    const std::string err = read_file(dir_ / "kestra.err");
    const std::string told =
        "Warning: cannot write the raw message log 'kestra.msg': No space left on device\n";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_EQ(err.find(told), err.rfind(told)) << "told more than once:\n" << err;
    // What the log holds: the last messages sent, each as it came.
    const std::string log = read_file(dir_ / "kestra.msg");
    const RawLogRecords records = read_raw_log(log);
    EXPECT_TRUE(records.gaps.empty());
    std::vector<std::string> sent;
    std::istringstream in(read_file(dir_ / "messages.txt"));
    for (std::string line; std::getline(in, line);) sent.push_back(line + "\r\n");
    ASSERT_FALSE(records.messages.empty());
    ASSERT_LT(records.messages.size(), sent.size());
    EXPECT_EQ(records.messages,
              std::vector<std::string>(
                  sent.end() - static_cast<std::ptrdiff_t>(records.messages.size()), sent.end()));
}

// The Quit question during a continuous feed: the messages are taken in
// under it and the "y" typed a moment later ends the monitor (before, every
// arriving character closed the question).  What was stored by then is the
// reference's first lines.
TEST_F(LineEndToEnd, TheQuitQuestionIsAnsweredWhileTheFeedComes) {
    prepare("quit", 40);
    ChildProcess feed, monitor;
    testsupport::VirtualDisplay none;
    const std::string pty = start_sender(feed, {Sender::kKfeedProgram, 9600}, 0);
    ASSERT_FALSE(pty.empty()) << read_file(dir_ / "kfeed.err");
    Busy busy;
    busy.keys = "<wait 2500>Q<wait 400>y";
    start_monitor(monitor, pty, busy, false, none);
    EXPECT_EQ(monitor.wait_exit(60000ms), 0) << read_file(dir_ / "kestra.err");
    feed.terminate();
    const std::string got = read_file(dir_ / "kestra.dat");
    EXPECT_GT(got.size(), header_length(reference_));
    EXPECT_LT(got.size(), reference_.size()) << "the feed ended before the question";
    const size_t whole_lines = got.rfind('\n') + 1;
    EXPECT_EQ(got.substr(0, whole_lines), reference_.substr(0, whole_lines));
}

// kfeed killed (SIGKILL) during a send of 800 events, more than the
// monitor's list holds, and started again: it sends again at most the last
// second's messages, which the monitor takes as repeats, so every event is
// in the data file once.  (The message the kill cut short is stored, as any
// message that fails its check, as a comment line.)
TEST_F(LineEndToEnd, KfeedKilledDuringALongSendAndStartedAgainSendsEachEventOnce) {
    prepare("resend", 800);
    expected_ = reference_;
    const Sender fast{Sender::kKfeedProgram, 115200};
    {
        ChildProcess feed, monitor;
        testsupport::VirtualDisplay none;
        const std::string pty = start_sender(feed, fast, 0);
        ASSERT_FALSE(pty.empty()) << read_file(dir_ / "kfeed.err");
        start_monitor(monitor, pty, {}, false, none);
        // Killed once the list is full and more has come (640 of 800).
        ASSERT_TRUE(wait_for_data(reference_.size() * 4 / 5, 0));
        ASSERT_EQ(::kill(feed.pid(), SIGKILL), 0);
        EXPECT_EQ(feed.wait_exit(10000ms), 128 + SIGKILL);
        std::this_thread::sleep_for(1000ms);
        EXPECT_EQ(monitor.terminate(30000ms), 128 + SIGTERM);
    }
    ChildProcess feed, monitor;
    testsupport::VirtualDisplay none;
    const std::string pty = start_sender(feed, fast, 0);
    ASSERT_FALSE(pty.empty()) << read_file(dir_ / "kfeed.err");
    start_monitor(monitor, pty, {}, false, none);
    wait_for_data(reference_.size(), 0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(monitor.terminate(30000ms), 128 + SIGTERM);
    EXPECT_EQ(feed.wait_exit(10000ms), 0) << read_file(dir_ / "kfeed.err");
    // The data file without the comment lines of the checksum failure.
    std::string got;
    std::istringstream in(read_file(dir_ / "kestra.dat"));
    for (std::string line; std::getline(in, line);)
        if (line.empty() || line[0] != ';') got += line + "\n";
    EXPECT_TRUE(got == reference_) << first_difference(got, reference_);
}

}  // namespace
}  // namespace kestra
