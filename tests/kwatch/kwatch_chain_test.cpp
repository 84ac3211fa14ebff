// kwatch run as a user runs it, end to end: the history and the live feed
// of each named feed's format, served on the loopback address, through
// kfeed, rxbuffer and the headless monitor into the list data file; a
// restart in the middle; Quit, Ctrl-C, SIGTERM and SIGHUP; a part that
// dies; a feed that goes down and comes back; a kit made for a region.
// After each run no process of the chain is left: every process whose
// environment names the test's runtime folder is one of it.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png.h"
#include "platform/surface.h"
#include "tests/support/child_process.h"
#include "tests/support/golden_png.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tools/kfeed/feed_fetch.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::write_file;

const std::string kSource = KESTRA_SOURCE_DIR;
const std::string kKwatch = std::string(KESTRA_BINARY_DIR) + "/tools/kwatch/kwatch";
const std::string kData = kSource + "/tests/kwatch/data/";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The processes whose environment holds `marker`, with their names.
std::map<int, std::string> processes_with(const std::string& marker) {
    std::map<int, std::string> found;
    DIR* d = ::opendir("/proc");
    if (!d) return found;
    while (dirent* e = ::readdir(d)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        const std::string env = read_file("/proc/" + std::to_string(pid) + "/environ");
        if (env.find(marker + '\0') == std::string::npos &&
            env.find(marker + "/") == std::string::npos)
            continue;
        std::string comm = read_file("/proc/" + std::to_string(pid) + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        // A zombie is not left running (its parent reaps it).
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
            continue;
        found[pid] = comm;
    }
    ::closedir(d);
    return found;
}

class KwatchChain : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = testsupport::scratch_dir("kwatch_chain_");
        // rxbuffer's folder, short enough for its socket's name.
        char run_template[] = "/tmp/kwatch-run.XXXXXX";
        ASSERT_NE(::mkdtemp(run_template), nullptr);
        run = run_template;
        // The kit: a copy of the demo's, so that nothing written into it
        // could go unseen.
        fs::create_directories(dir / "demo");
        for (const fs::directory_entry& e : fs::directory_iterator(kSource + "/demo"))
            fs::copy_file(e.path(), dir / "demo" / e.path().filename());
        kit_files = files_of(dir / "demo");
        ASSERT_TRUE(server.start({"python3", kData + "feed_server.py", kData}, {}, dir,
                                 dir / "server.out", dir / "server.err"));
        ASSERT_TRUE(testsupport::eventually(
            [&] { return read_file(dir / "server.out").find('\n') != std::string::npos; }, 10s))
            << read_file(dir / "server.err");
        const std::string out = read_file(dir / "server.out");
        base = "http://127.0.0.1:" + out.substr(0, out.find('\n'));
    }
    void TearDown() override {
        for (auto& [pid, name] : processes_with(marker())) ::kill(pid, SIGKILL);
        if (!run.empty()) fs::remove_all(run);
        if (!HasFailure()) fs::remove_all(dir);
    }
    std::string marker() const { return "KESTRA_RUNTIME_DIR=" + run; }
    static std::vector<std::string> files_of(const fs::path& d) {
        std::vector<std::string> v;
        for (const fs::directory_entry& e : fs::directory_iterator(d))
            v.push_back(e.path().filename().string() + " " +
                        std::to_string(fs::file_size(e.path())));
        std::sort(v.begin(), v.end());
        return v;
    }
    // Starts kwatch on the kit with the key script `keys`; its output in
    // kwatch.out and kwatch.err (a run's output is kept as runN.*).
    void start(testsupport::ChildProcess& kwatch, std::vector<std::string> args,
               const std::string& keys = "", std::vector<std::string> env = {}) {
        write_file(dir / "keys.txt", keys.empty() ? "<wait 600000>" : keys);
        args.insert(args.begin(), kKwatch);
        env.insert(env.end(),
                   {"TZ=UTC", "XDG_DATA_HOME=" + (dir / "data").string(), marker(),
                    "KESTRA_FEED_BASE=" + base, "KESTRA_HEADLESS=" + (dir / "keys.txt").string()});
        ASSERT_TRUE(kwatch.start(args, env, dir, dir / "kwatch.out", dir / "kwatch.err"));
    }
    std::string err() const { return read_file(dir / "kwatch.err"); }
    fs::path work() const { return dir / "data" / "kestra" / "demo"; }
    // The event lines of the list data file: event id and version, in order.
    std::vector<std::string> events() const {
        std::vector<std::string> v;
        for (const std::string& l : lines_of(read_file(work() / "kestra.dat")))
            if (l.size() > 13 && l[0] == 'E' && l[1] == ' ') v.push_back(l.substr(2, 11));
        return v;
    }
    bool events_in(const std::vector<std::string>& wanted) const {
        const std::vector<std::string> got = events();
        for (const std::string& w : wanted)
            if (std::find(got.begin(), got.end(), w) == got.end()) return false;
        return true;
    }
    // The chain's process of that name.
    int part(const std::string& name) const {
        for (auto& [pid, comm] : processes_with(marker()))
            if (comm == name) return pid;
        return -1;
    }
    void control(const std::string& what) {
        FeedFetcher f;
        EXPECT_TRUE(f.fetch(base + "/control/" + what, 5, [] { return false; }).ok) << what;
    }
    void expect_nothing_left() {
        std::string left;
        for (auto& [pid, name] : processes_with(marker()))
            if (name != "python3")
                left += name + " (" + std::to_string(pid) + ": " +
                        read_file("/proc/" + std::to_string(pid) + "/cmdline") + ") ";
        EXPECT_EQ(left, "") << err();
    }

    fs::path dir;
    std::string run;
    std::string base;
    std::vector<std::string> kit_files;
    testsupport::ChildProcess server;
};

struct FeedCase {
    const char* feed;
    const char* net;  // the events' ids end in the network; the codes follow
    std::vector<std::string> codes;
};

class KwatchFeeds : public KwatchChain, public ::testing::WithParamInterface<FeedCase> {};

// The history (three quakes in the view, one in Tonga) is in the list
// before the monitor starts; the live feed adds the revision and the new
// quake over the line; each line once.
TEST_P(KwatchFeeds, FillTheListFromTheHistoryThenTheLiveFeed) {
    const FeedCase& c = GetParam();
    std::vector<std::string> wanted;
    for (const std::string& code : {c.codes[0], c.codes[1], c.codes[2]})
        wanted.push_back(code + c.net + "0");
    wanted.push_back(c.codes[2] + c.net + "1");  // the revision
    wanted.push_back(c.codes[3] + c.net + "0");  // the new one
    testsupport::ChildProcess kwatch;
    start(kwatch, {"--kit", (dir / "demo").string(), "--feed", c.feed, "--interval", "1"});
    EXPECT_TRUE(testsupport::eventually([&] { return events_in(wanted); }, 30s)) << err();
    EXPECT_EQ(kwatch.terminate(15000ms), 0) << err();
    EXPECT_EQ(events(), wanted) << read_file(work() / "kestra.dat");
    expect_nothing_left();
    EXPECT_NE(err().find(" 1 outside the view, largest M6.1 "), std::string::npos) << err();

    // The history asked for the view's box, a week back, at most the
    // list's 512.
    const std::string log = read_file(dir / "server.err");
    const size_t at = log.find("GET /");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string first = log.substr(at, log.find('\n', at) - at);
    for (const char* part : {"minlatitude=32.3333", "maxlatitude=36.6667", "limit=512"})
        EXPECT_NE(first.find(part), std::string::npos) << first;
    const size_t s = first.find("starttime=");
    ASSERT_NE(s, std::string::npos) << first;
    std::tm t{};
    ASSERT_NE(strptime(first.substr(s + 10, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &t), nullptr);
    EXPECT_NEAR(static_cast<double>(std::time(nullptr) - timegm(&t)), 7 * 86400.0, 60.0);
    // Nothing in the kit.
    EXPECT_EQ(files_of(dir / "demo"), kit_files);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, KwatchFeeds,
    ::testing::Values(
        FeedCase{"usgs-all-day", "CI", {"39000001", "39000002", "39000003", "39000004"}},
        FeedCase{"usgs", "CI", {"39000001", "39000002", "39000003", "39000004"}},
        FeedCase{"emsc", "EM", {"_0000101", "_0000102", "_0000103", "_0000104"}},
        FeedCase{"geofon", "GF", {"2026yabc", "2026ybcd", "2026ycde", "2026ydef"}},
        FeedCase{"ingv", "IN", {"41000001", "41000002", "41000003", "41000004"}},
        FeedCase{"geonet", "WE", {"6p100001", "6p100002", "6p100003", "6p100004"}}),
    [](const auto& p) {
        std::string name = p.param.feed;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

const std::vector<std::string> kGeoJsonEvents = {"39000001CI0", "39000002CI0", "39000003CI0",
                                                 "39000003CI1", "39000004CI0"};

// Stopped while 40 new quakes are on their way over the line, and started
// again: every quake is in the list data file, none twice.
TEST_F(KwatchChain, ARestartInTheMiddleMissesNothingAndRepeatsNothing) {
    control("bulk/40");
    std::vector<std::string> wanted = kGeoJsonEvents;
    for (int i = 0; i < 40; ++i)
        wanted.push_back("380000" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "CI0");
    const std::vector<std::string> args = {"--kit", (dir / "demo").string(), "--interval", "1"};
    testsupport::ChildProcess first;
    start(first, args);
    EXPECT_TRUE(testsupport::eventually([&] { return events().size() >= 15; }, 30s)) << err();
    EXPECT_EQ(first.terminate(15000ms), 0) << err();
    ASSERT_LT(events().size(), wanted.size()) << "the stop came too late";
    expect_nothing_left();
    fs::rename(dir / "kwatch.err", dir / "run1.err");
    testsupport::ChildProcess second;
    start(second, args);
    EXPECT_TRUE(testsupport::eventually([&] { return events_in(wanted); }, 60s)) << err();
    EXPECT_EQ(second.terminate(15000ms), 0) << err();
    std::vector<std::string> got = events(), sorted_wanted = wanted;
    std::sort(got.begin(), got.end());
    std::sort(sorted_wanted.begin(), sorted_wanted.end());
    EXPECT_EQ(got, sorted_wanted);
    expect_nothing_left();
}

// Quit in the monitor ends the whole chain, status 0; the working files
// are in the per-user folder; a second kwatch on the same kit is refused
// while the first runs.
TEST_F(KwatchChain, QuitEndsItAllAndTheFilesAreThePerUserFolders) {
    testsupport::ChildProcess kwatch;
    // The question closes when a character arrives (the activity page after
    // each poll): it is asked again until it is answered.
    std::string keys = "<wait 4000>";
    for (int i = 0; i < 8; ++i) keys += "Q<wait 300>y<wait 1000>";
    start(kwatch, {"--kit", (dir / "demo").string(), "--interval", "5"}, keys);
    EXPECT_TRUE(testsupport::eventually([&] { return part("kestra") > 0; }, 20s)) << err();
    const auto again = testsupport::run_shell_in(
        dir,
        "XDG_DATA_HOME=" + testsupport::quoted((dir / "data").string()) + " " +
            testsupport::command_words(kKwatch, {"--kit", (dir / "demo").string()}),
        "");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("kwatch: the kit \"demo\" is watched already"), std::string::npos)
        << again.err;
    EXPECT_EQ(kwatch.wait_exit(30000ms), 0) << err();
    expect_nothing_left();
    for (const char* f : {"kestra.dat", "kfeed.state"})
        EXPECT_TRUE(fs::is_regular_file(work() / f)) << f;
    EXPECT_TRUE(fs::is_symlink(work() / "KESTRA.INI"));
    EXPECT_FALSE(fs::exists(work() / "history.txt"));
    EXPECT_EQ(files_of(dir / "demo"), kit_files);
}

class KwatchSignals : public KwatchChain, public ::testing::WithParamInterface<int> {};

// The terminal's interrupt key (SIGINT to kwatch's process group: its
// parts have groups of their own), a hang-up and a termination end the
// chain, status 0.
TEST_P(KwatchSignals, EndTheWholeChain) {
    testsupport::ChildProcess kwatch;
    start(kwatch, {"--kit", (dir / "demo").string(), "--interval", "1"});
    EXPECT_TRUE(testsupport::eventually([&] { return events_in(kGeoJsonEvents); }, 30s)) << err();
    ::kill(-kwatch.group(), GetParam());
    EXPECT_EQ(kwatch.wait_exit(15000ms), 0) << err();
    expect_nothing_left();
    EXPECT_EQ(count_of(err(), "kwatch: kfeed "), 0) << err();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, KwatchSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& p) {
        return std::string(p.param == SIGINT ? "INT" : p.param == SIGTERM ? "TERM" : "HUP");
    });

struct CrashCase {
    const char* part;
    int signal_number;
    const char* told;
};

class KwatchCrashes : public KwatchChain, public ::testing::WithParamInterface<CrashCase> {};

// A part that dies is told in one line with its name and how it ended;
// the rest is ended, status 1.
TEST_P(KwatchCrashes, AreToldInOneLineAndEndTheRest) {
    testsupport::ChildProcess kwatch;
    start(kwatch, {"--kit", (dir / "demo").string(), "--interval", "1"});
    EXPECT_TRUE(testsupport::eventually([&] { return events_in(kGeoJsonEvents); }, 30s)) << err();
    const int pid = part(GetParam().part);
    ASSERT_GT(pid, 0) << GetParam().part;
    ::kill(pid, GetParam().signal_number);
    EXPECT_EQ(kwatch.wait_exit(15000ms), 1) << err();
    expect_nothing_left();
    EXPECT_EQ(count_of(err(), "kwatch: "), 3) << err();  // the start, the history, the end
    EXPECT_EQ(count_of(err(), std::string("kwatch: ") + GetParam().told + "\n"), 1) << err();
}

INSTANTIATE_TEST_SUITE_P(
    Parts, KwatchCrashes,
    ::testing::Values(CrashCase{"kestra", SIGKILL, "kestra was ended by signal 9 (Killed)"},
                      CrashCase{"kfeed", SIGABRT, "kfeed was ended by signal 6 (Aborted)"},
                      CrashCase{"rxbuffer", SIGKILL, "rxbuffer was ended by signal 9 (Killed)"}),
    [](const auto& p) { return std::string(p.param.part); });

// A part of a picture (its palette kept), for a golden of that part.
Surface crop(const Surface& s, int x, int y, int w, int h) {
    Surface c = s;
    c.width = w;
    c.height = h;
    c.pixels.assign(static_cast<size_t>(w) * h, 0);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) c.pixels[static_cast<size_t>(j) * w + i] = s.at(x + i, y + j);
    return c;
}

// The feed goes down: after the silence kwatch gives the monitor (/PL1,
// an hour, here in three seconds on a clock running 1200 times as fast)
// the pager is DEAD and the inactive-pager warning is shown; the feed
// comes back: the warning closes and the pager is OK again.  While the
// feed is up, the activity page after each poll keeps the pager OK
// however quiet the region.
TEST_F(KwatchChain, AFeedThatIsDownShowsTheInactivePagerWarningAndRecovers) {
    char clock[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(clock, sizeof clock, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    const fs::path up = dir / "up.png", down = dir / "down.png", back = dir / "back.png";
    testsupport::ChildProcess kwatch;
    start(kwatch, {"--kit", (dir / "demo").string(), "--interval", "1", "--", "/SA0"},
          "<wait 4000><snap " + up.string() + "><wait 9000><snap " + down.string() +
              "><wait 6000><snap " + back.string() + "><wait 600000>",
          {std::string("KESTRA_CLOCK=") + clock, "KESTRA_CLOCK_SPEED=1200"});
    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(up); }, 20s)) << err();
    control("down");
    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(down); }, 20s)) << err();
    control("up");
    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(back); }, 20s)) << err();
    EXPECT_EQ(kwatch.terminate(15000ms), 0) << err();
    expect_nothing_left();
    EXPECT_GE(count_of(err(), ": the server answered HTTP 503; next poll in 1 s"), 2) << err();

    Surface before, warned, after;
    ASSERT_TRUE(read_png(up.string(), before));
    ASSERT_TRUE(read_png(down.string(), warned));
    ASSERT_TRUE(read_png(back.string(), after));
    // The status line's pager field: OK, DEAD, OK.
    const int cw = before.width / 80, ch = before.height / 30;
    auto pager_field = [&](const Surface& s) { return crop(s, 42 * cw, 29 * ch, 18 * cw, ch); };
    EXPECT_NE(pager_field(warned).pixels, pager_field(before).pixels);
    EXPECT_EQ(pager_field(after).pixels, pager_field(before).pixels);
    // The box (9 rows of 45 columns, framed, in the middle of the screen),
    // the time of the last message left out; gone again after.
    Surface box = crop(warned, 16 * cw, 10 * ch - ch / 2, 47 * cw, 10 * ch + 1);
    for (int y = 3 * ch + ch / 2; y < 4 * ch + ch / 2; ++y)
        for (int x = cw; x < 46 * cw; ++x) box.pixels[static_cast<size_t>(y) * box.width + x] = 0;
    testsupport::expect_golden_png(kSource + "/tests/kwatch/golden/inactive_warning.png", box);
    auto title_rows = [&](const Surface& s) { return crop(s, 17 * cw, 10 * ch, 45 * cw, ch); };
    EXPECT_EQ(title_rows(after).pixels, title_rows(before).pixels);
}

// --region makes the kit with the region-kit script the first time and
// keeps it in the per-user kits folder; the next run takes it as it is.
TEST_F(KwatchChain, ARegionsKitIsMadeOnceAndKept) {
    const std::string region = "-117.3/-116.8/32.4/32.8";
    const fs::path kit = dir / "data/kestra/kits/region_-117.3_-116.8_32.4_32.8";
    const std::string quit =
        "<wait 1500>Q<wait 300>y<wait 1000>Q<wait 300>y<wait 1000>Q<wait 300>y";
    for (int attempt = 0; attempt < 2; ++attempt) {
        testsupport::ChildProcess kwatch;
        // The script's towns from the tree's small table and its programs
        // from this build, so that nothing is fetched or built.
        const std::string bin = KESTRA_BINARY_DIR;
        start(
            kwatch, {"--region", region, "--feed", "usgs-all-day", "--interval", "30"}, quit,
            {"KESTRA_TOWNS=" + kSource + "/tests/demo/data/towns.txt",
             "KITGEN=" + bin + "/tools/kitgen/kitgen", "OVLCONV=" + bin + "/tools/ovlconv/ovlconv",
             "STATAB=" + bin + "/tools/statab/statab"});
        EXPECT_EQ(kwatch.wait_exit(120000ms), 0) << err();
        expect_nothing_left();
        EXPECT_EQ(count_of(err(), "kwatch: making the kit of " + region), attempt == 0 ? 1 : 0)
            << err();
        ASSERT_TRUE(fs::is_regular_file(kit / "KESTRA.INI")) << err();
        EXPECT_TRUE(fs::is_symlink(dir / "data/kestra/region_-117.3_-116.8_32.4_32.8/KESTRA.INI"));
        fs::rename(dir / "kwatch.err", dir / ("run" + std::to_string(attempt) + ".err"));
    }
    // The history asked for the region's latitudes.
    EXPECT_NE(read_file(dir / "server.err").find("minlatitude=32.4000&maxlatitude=32.8000"),
              std::string::npos)
        << read_file(dir / "server.err");
}

}  // namespace
}  // namespace kestra
