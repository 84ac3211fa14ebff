// kfeed run as a user runs it, on the fixture feeds: from files and from a
// feed server on the loopback address; its messages decoded by kdecode,
// whose list data file lines are checked against the fixtures' values.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::write_file;

const std::string kSource = KESTRA_SOURCE_DIR;
const std::string kBinary = KESTRA_BINARY_DIR;
const std::string kData = kSource + "/tests/kfeed/data/";
const std::string kKfeed = kBinary + "/tools/kfeed/kfeed";
const std::string kKdecode = kBinary + "/tools/kdecode/kdecode";
const std::string kIni = kSource + "/demo/KESTRA.INI";  // Southern California

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

// The list data file's lines after its four header lines.
std::vector<std::string> data_lines(const fs::path& file) {
    std::vector<std::string> v = lines_of(read_file(file));
    v.erase(v.begin(), v.begin() + std::min<size_t>(4, v.size()));
    return v;
}

// An event line of the list data file up to its magnitude: head, GMT time,
// latitude and longitude in degrees, minutes and seconds (the degree sign
// F8h), depth and magnitude.
std::string event_line(const std::string& head, const std::string& time, int lat_d, int lat_m,
                       int lat_s, char ns, int lon_d, int lon_m, int lon_s, char ew,
                       const std::string& depth, const std::string& magnitude) {
    char text[128];
    std::snprintf(text, sizeof text, "%s %s%3d\xF8%02d'%02d\"%c%4d\xF8%02d'%02d\"%c%s%s",
                  head.c_str(), time.c_str(), lat_d, lat_m, lat_s, ns, lon_d, lon_m, lon_s, ew,
                  depth.c_str(), magnitude.c_str());
    return text;
}

// Each line cut to the length of the expected one (the rest is the
// message's tail and the monitor's own place note).
std::vector<std::string> cut_like(const std::vector<std::string>& lines,
                                  const std::vector<std::string>& expected) {
    std::vector<std::string> v;
    for (size_t i = 0; i < lines.size(); ++i)
        v.push_back(i < expected.size() ? lines[i].substr(0, expected[i].size()) : lines[i]);
    return v;
}

// The values of day1.geojson inside the demo's view, oldest first, with
// the feed's place names (UTF-8 "Úrsulo Galván" arrives as "Ursulo
// Galv" A0h "n" in code page 437).
const std::vector<std::string> kDay1 = {
    event_line("E 40191336CI0", "2026/12/31 06:02:44.5", 35, 46, 12, 'N', 117, 36, 4, 'W', "   8.0",
               " 4.3"),
    "ME40191336CI 12 km ESE of Little Lake, CA",
    event_line("E 40191400CI0", "2026/12/31 06:40:03.0", 32, 36, 44, 'N', 115, 42, 4, 'W', "  12.5",
               " ???"),
    "ME40191400CI 8 km SW of Ejido Ursulo Galv\xA0n, B.C., MX",
    // 07:05:59.960 rounds to the next minute.
    event_line("E 73800001NC0", "2026/12/31 07:06:00.0", 36, 30, 44, 'N', 121, 6, 4, 'W', "   6.3",
               " 2.1"),
    "ME73800001NC 9 km NE of Pinnacles, CA",
    event_line("E 40191500CI0", "2026/12/31 07:10:11.1", 35, 0, 44, 'N', 118, 0, 4, 'W', "   3.1",
               " 2.5"),
    "ME40191500CI 6 km SW of Johannesburg, CA",
};

// What day2.geojson adds: the revision (Mw 4.4, 8.1 km), the deletion and
// the new event.
const std::vector<std::string> kDay2 = {
    event_line("E 40191336CI1", "2026/12/31 06:02:44.5", 35, 46, 12, 'N', 117, 36, 4, 'W', "   8.1",
               " 4.4"),
    "ME40191336CI 12 km ESE of Little Lake, CA",
    "DE40191500CI ",
    event_line("E 40191600CI0", "2026/12/31 07:45:00.0", 33, 54, 44, 'N', 116, 30, 4, 'W', "   9.7",
               " 3.1"),
    "ME40191600CI 7 km N of Palm Springs, CA",
};

class Kfeed : public ::testing::Test {
  protected:
    void SetUp() override { dir = testsupport::scratch_dir("kfeed_program_"); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    testsupport::RunResult kfeed(const std::vector<std::string>& args) {
        return testsupport::run_program(kKfeed, args, "", dir);
    }
    // kdecode on the messages kfeed wrote; the data file's lines.
    std::vector<std::string> decoded(const std::string& messages = "messages.txt") {
        const auto r = testsupport::run_program(
            kKdecode,
            {"--history", "-1", "--ini", kIni, "--lines", messages, "--data", "kestra.dat"}, "",
            dir);
        EXPECT_EQ(r.status, 0) << r.err;
        return data_lines(dir / "kestra.dat");
    }
    fs::path dir;
};

TEST_F(Kfeed, FileFeedsDecodeToTheFixturesValues) {
    auto r = kfeed({"--file", kData + "day1.geojson", "--ini", kIni, "--lines", "messages.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Alaska and Hawaii are outside the view.
    EXPECT_NE(r.err.find("4 new, 0 revised, 0 deleted, 2 not in the filters"), std::string::npos)
        << r.err;
    std::vector<std::string> lines = decoded();
    EXPECT_EQ(cut_like(lines, kDay1), kDay1);

    // The next feed: the revision, the deletion and the new event only.
    fs::remove(dir / "kestra.dat");
    fs::rename(dir / "messages.txt", dir / "day1.txt");
    r = kfeed({"--file", kData + "day2.geojson", "--ini", kIni, "--lines", "messages.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(dir / "both.txt", read_file(dir / "day1.txt") + read_file(dir / "messages.txt"));
    lines = decoded("both.txt");
    std::vector<std::string> both = kDay1;
    both.insert(both.end(), kDay2.begin(), kDay2.end());
    EXPECT_EQ(cut_like(lines, both), both);

    // The same feed once more, as after a restart: nothing is sent.
    const std::string before = read_file(dir / "messages.txt");
    r = kfeed({"--file", kData + "day2.geojson", "--ini", kIni, "--lines", "messages.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "messages.txt"), before);
}

TEST_F(Kfeed, QuakeMlDecodesToTheFixturesValues) {
    const auto r =
        kfeed({"--file", kData + "events.quakeml", "--ini", kIni, "--lines", "messages.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> expected = {
        // 07:20:00.040; 11200 m.
        event_line("E 40191700CI0", "2026/12/31 07:20:00.0", 35, 42, 44, 'N', 117, 42, 4, 'W',
                   "  11.2", " 3.6"),
        "ME40191700CI 10 km NW of Ridgecrest, CA",
        event_line("E 2026zabcGF0", "2026/12/31 07:30:05.3", 33, 30, 44, 'N', 119, 54, 4, 'W',
                   "  10.0", " 5.1"),
        "ME2026zabcGF OFF COAST OF SOUTHERN CALIFORNIA",
    };
    const std::vector<std::string> lines = decoded();
    EXPECT_EQ(cut_like(lines, expected), expected);
    // The magnitude types of column 93: "Ml" and "mb".
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(93, 1), "l");
    EXPECT_EQ(lines[2].substr(93, 1), "b");
}

TEST_F(Kfeed, TheWholeWorldWithABox) {
    const auto r = kfeed({"--file", kData + "day1.geojson", "--bbox", "-180,-90,180,90",
                          "--min-magnitude", "3", "--lines", "messages.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // M3.0 and above, wherever they are: Alaska (its ten-character code
    // keeps its last eight), Hawaii ("ā" loses its mark) and the M4.3.
    std::vector<std::string> ids;
    for (const std::string& m : lines_of(read_file(dir / "messages.txt"))) ids.push_back(m);
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids[0].substr(0, 13), "E 40191336CI0");
    EXPECT_EQ(ids[2].substr(0, 13), "E 71abcdefAK0");
    EXPECT_EQ(ids[4].substr(0, 13), "E 74500000HV0");
    EXPECT_EQ(ids[5], "ME74500000HV31 km E of Pahala, Hawaii");
}

TEST_F(Kfeed, ADamagedStateFileStopsItBeforeAnythingIsSent) {
    write_file(dir / "kfeed.state", "kfeed state 1\nci1\tgarbage\n");
    const auto r =
        kfeed({"--file", kData + "day1.geojson", "--ini", kIni, "--lines", "messages.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kfeed.state: line 2 is damaged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("move the file away"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "messages.txt"));
    EXPECT_EQ(read_file(dir / "kfeed.state"), "kfeed state 1\nci1\tgarbage\n");
}

struct UsageCase {
    std::vector<std::string> args;
    const char* error_part;
};

class KfeedUsage : public Kfeed, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(KfeedUsage, IsRefusedWithStatus2) {
    const auto r = kfeed(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().error_part), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, KfeedUsage,
    ::testing::Values(UsageCase{{}, "exactly one of --url and --file"},
                      UsageCase{{"--url", "http://127.0.0.1:1/", "--file", "x"}, "exactly one"},
                      UsageCase{{"--url", "http://127.0.0.1:1/", "--follow"}, "--follow goes"},
                      UsageCase{{"--file", "x", "--pty", "--lines", "y"}, "at most one"},
                      UsageCase{{"--file", "x", "--bbox", "10,20,30"}, "--bbox"},
                      UsageCase{{"--file", "x", "--interval", "0"}, "--interval"},
                      UsageCase{{"--file", "x", "--pty", "--settings", "1200,N,6"}, "7 or 8 data"},
                      UsageCase{{"--file", "x", "--ini", "missing.ini"}, "missing.ini"},
                      UsageCase{{"--file", "x", "--min-magnitude", "big"}, "--min-magnitude"},
                      UsageCase{{"--file", "x", "--frobnicate"}, "unknown option"}));

TEST_F(Kfeed, AnUnreadableOrBrokenFileEndsWithStatus1) {
    auto r = kfeed({"--file", "missing.geojson", "--bbox", "-180,-90,180,90"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.geojson: cannot be read"), std::string::npos) << r.err;
    write_file(dir / "broken.geojson", read_file(kData + "day1.geojson").substr(0, 500));
    r = kfeed({"--file", "broken.geojson", "--bbox", "-180,-90,180,90"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a feed: broken JSON"), std::string::npos) << r.err;
}

// The feed server on 127.0.0.1, its port chosen by the system.
class FeedServer {
  public:
    bool start(const fs::path& dir) {
        if (!child_.start({"python3", kData + "feed_server.py", kData}, {}, dir, dir / "server.out",
                          dir / "server.err"))
            return false;
        return testsupport::eventually(
            [&] {
                const std::string out = read_file(dir / "server.out");
                if (out.find('\n') == std::string::npos) return false;
                port_ = out.substr(0, out.find('\n'));
                return true;
            },
            10000ms);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + port_ + path; }

  private:
    testsupport::ChildProcess child_;
    std::string port_;
};

TEST_F(Kfeed, PollsAFeedThatChangesBetweenPolls) {
    FeedServer server;
    ASSERT_TRUE(server.start(dir)) << read_file(dir / "server.err");
    testsupport::ChildProcess feeder;
    ASSERT_TRUE(feeder.start({kKfeed, "--url", server.url("/changing"), "--interval", "1", "--ini",
                              kIni, "--lines", "messages.txt"},
                             {}, dir, dir / "kfeed.out", dir / "kfeed.err"));
    // Both polls' messages arrive, and the later polls (the same feed)
    // send nothing more.
    EXPECT_TRUE(testsupport::eventually(
        [&] { return lines_of(read_file(dir / "messages.txt")).size() >= 13; }, 20000ms))
        << read_file(dir / "kfeed.err");
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(feeder.terminate(), 0) << read_file(dir / "kfeed.err");
    std::vector<std::string> lines = decoded();
    std::vector<std::string> both = kDay1;
    both.insert(both.end(), kDay2.begin(), kDay2.end());
    EXPECT_EQ(cut_like(lines, both), both);
}

struct FailingFeed {
    const char* path;
    const char* message;
};

class KfeedFailures : public Kfeed, public ::testing::WithParamInterface<FailingFeed> {};

// Each failure is told clearly, nothing is sent, and kfeed polls again.
TEST_P(KfeedFailures, AreToldAndTheNextPollFollows) {
    FeedServer server;
    ASSERT_TRUE(server.start(dir)) << read_file(dir / "server.err");
    testsupport::ChildProcess feeder;
    ASSERT_TRUE(
        feeder.start({kKfeed, "--url", server.url(GetParam().path), "--interval", "1", "--timeout",
                      "1", "--bbox", "-180,-90,180,90", "--lines", "messages.txt"},
                     {}, dir, dir / "kfeed.out", dir / "kfeed.err"));
    const std::string told = server.url(GetParam().path) + ": " + GetParam().message;
    auto times_told = [&] {
        const std::string err = read_file(dir / "kfeed.err");
        int n = 0;
        for (size_t at = err.find(told); at != std::string::npos; at = err.find(told, at + 1)) ++n;
        return n;
    };
    EXPECT_TRUE(testsupport::eventually([&] { return times_told() >= 2; }, 20000ms))
        << read_file(dir / "kfeed.err");
    EXPECT_EQ(feeder.terminate(), 0) << read_file(dir / "kfeed.err");
    EXPECT_EQ(read_file(dir / "messages.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Server, KfeedFailures,
    ::testing::Values(FailingFeed{"/slow", "no complete answer within 1 s; next poll in 1 s"},
                      FailingFeed{"/error", "the server answered HTTP 500; next poll in 1 s"},
                      FailingFeed{"/broken", "not a feed: broken JSON"},
                      FailingFeed{"/nothing", "the server answered HTTP 404"}),
    [](const auto& p) { return std::string(p.param.path + 1); });

TEST_F(Kfeed, FollowsAFileThatIsReplaced) {
    fs::copy_file(kData + "day1.geojson", dir / "feed.geojson");
    testsupport::ChildProcess feeder;
    ASSERT_TRUE(feeder.start(
        {kKfeed, "--file", "feed.geojson", "--follow", "--ini", kIni, "--lines", "messages.txt"},
        {}, dir, dir / "kfeed.out", dir / "kfeed.err"));
    EXPECT_TRUE(testsupport::eventually(
        [&] { return lines_of(read_file(dir / "messages.txt")).size() >= kDay1.size(); }, 20000ms))
        << read_file(dir / "kfeed.err");
    // Written beside it and renamed over it, as a downloader does; a
    // second later, so that the time of change differs.
    std::this_thread::sleep_for(1100ms);
    fs::copy_file(kData + "day2.geojson", dir / "feed.new");
    fs::rename(dir / "feed.new", dir / "feed.geojson");
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            return lines_of(read_file(dir / "messages.txt")).size() >= kDay1.size() + kDay2.size();
        },
        20000ms))
        << read_file(dir / "kfeed.err");
    EXPECT_EQ(feeder.terminate(), 0) << read_file(dir / "kfeed.err");
    std::vector<std::string> both = kDay1;
    both.insert(both.end(), kDay2.begin(), kDay2.end());
    const std::vector<std::string> lines = decoded();
    EXPECT_EQ(cut_like(lines, both), both);
}

}  // namespace
}  // namespace kestra
