// kfeed run as a user runs it, on the fixture feeds: from files and from a
// feed server on the loopback address; its messages decoded by kdecode,
// whose list data file lines are checked against the fixtures' values.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kfeed_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tools/kfeed/kfeed.h"

namespace kestra {
namespace {

using namespace kfeedtest;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::write_file;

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
    EXPECT_NE(r.err.find("day1.geojson: 2 outside the view, largest M3.2 31 km E of P\xc4\x81hala, "
                         "Hawaii\n"),
              std::string::npos)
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

    // A little later: the revision (Mw 3.8, 11.9 km) and the withdrawal.
    fs::remove(dir / "kestra.dat");
    const auto later =
        kfeed({"--file", kData + "events-later.quakeml", "--ini", kIni, "--lines", "messages.txt"});
    ASSERT_EQ(later.status, 0) << later.err;
    std::vector<std::string> both = expected;
    both.push_back(event_line("E 40191700CI1", "2026/12/31 07:20:00.0", 35, 42, 44, 'N', 117, 42, 4,
                              'W', "  11.9", " 3.8"));
    both.push_back("ME40191700CI 10 km NW of Ridgecrest, CA");
    both.push_back("DE2026zabcGF ");
    const std::vector<std::string> all = decoded();
    EXPECT_EQ(cut_like(all, both), both);
    ASSERT_EQ(all.size(), both.size());
    EXPECT_EQ(all[4].substr(93, 1), "w");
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

// The messages went out but what was sent could not be kept: told, and
// the run does not end as done, since a restart sends them again.
TEST_F(Kfeed, AStateFileThatCannotBeWrittenEndsWithStatus1) {
    const auto r = kfeed({"--file", kData + "day1.geojson", "--ini", kIni, "--lines",
                          "messages.txt", "--state", "no-such-folder/kfeed.state"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no-such-folder/kfeed.state: cannot be written"), std::string::npos)
        << r.err;
    EXPECT_EQ(cut_like(decoded(), kDay1), kDay1);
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
                      UsageCase{{"--file", "x", "--frobnicate"}, "unknown option"},
                      UsageCase{{"--file", "x", "--once"}, "--once goes with --url"},
                      UsageCase{{"--url", "http://127.0.0.1:1/", "--days", "2"}, "holds {start}"},
                      UsageCase{{"--url", "http://127.0.0.1:1/?s={start}"}, "give --days"},
                      UsageCase{{"--url", "http://127.0.0.1:1/?s={start}", "--days", "0"},
                                "--days"},
                      UsageCase{{"--file", "x", "--not-before", "yesterday"}, "--not-before"}));

TEST_F(Kfeed, AnUnreadableOrBrokenFileEndsWithStatus1) {
    auto r = kfeed({"--file", "missing.geojson", "--bbox", "-180,-90,180,90"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.geojson: cannot be read"), std::string::npos) << r.err;
    write_file(dir / "broken.geojson", read_file(kData + "day1.geojson").substr(0, 500));
    r = kfeed({"--file", "broken.geojson", "--bbox", "-180,-90,180,90"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a feed: broken JSON"), std::string::npos) << r.err;
}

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

// One poll and the end: what the feed holds goes out; a poll that fails
// ends with status 1; an FDSN service's "no content" is a feed without
// events.
TEST_F(Kfeed, PollsOnceWithOnce) {
    FeedServer server;
    ASSERT_TRUE(server.start(dir)) << read_file(dir / "server.err");
    auto once = [&](const std::string& path) {
        return kfeed({"--url", server.url(path), "--once", "--ini", kIni, "--lines", "messages.txt",
                      "--timeout", "2"});
    };
    auto r = once("/changing");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cut_like(decoded(), kDay1), kDay1);
    r = once("/nocontent");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("/nocontent"), std::string::npos) << r.err;
    for (const char* path : {"/error", "/broken"}) {
        r = once(path);
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_NE(r.err.find(server.url(path) + ": "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("next poll"), std::string::npos) << r.err;
    }
    EXPECT_EQ(lines_of(read_file(dir / "messages.txt")).size(), kDay1.size());
}

// {start} becomes the time --days before each poll; --activity sends a
// pager activity page after each poll that reached the feed.
TEST_F(Kfeed, AsksForTheLastDaysAndTellsThatTheFeedIsUp) {
    FeedServer server;
    ASSERT_TRUE(server.start(dir)) << read_file(dir / "server.err");
    testsupport::ChildProcess feeder;
    ASSERT_TRUE(
        feeder.start({kKfeed, "--url", server.url("/query?starttime={start}&x=1"), "--days", "3",
                      "--interval", "1", "--activity", "--ini", kIni, "--lines", "messages.txt"},
                     {}, dir, dir / "kfeed.out", dir / "kfeed.err"));
    const std::string page = std::string(kActivityPage) + "\n";
    auto pages = [&] {
        const std::string text = read_file(dir / "messages.txt");
        int n = 0;
        for (size_t at = text.find(page); at != std::string::npos; at = text.find(page, at + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(testsupport::eventually([&] { return pages() >= 2; }, 20000ms))
        << read_file(dir / "kfeed.err");
    const int64_t asked_at = static_cast<int64_t>(std::time(nullptr));
    EXPECT_EQ(feeder.terminate(), 0) << read_file(dir / "kfeed.err");
    // The feed's messages, then a page after each poll.
    const std::vector<std::string> sent = lines_of(read_file(dir / "messages.txt"));
    ASSERT_GE(sent.size(), kDay1.size() + 2);
    EXPECT_EQ(sent[kDay1.size()], kActivityPage);
    EXPECT_EQ(cut_like(decoded(), kDay1), kDay1);
    // The last request's start: three days before it, to the second.
    const std::string log = read_file(dir / "server.err");
    const size_t at = log.rfind("GET /query?starttime=");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string start = log.substr(at + 21, 19);
    std::tm t{};
    ASSERT_NE(strptime(start.c_str(), "%Y-%m-%dT%H:%M:%S", &t), nullptr) << start;
    EXPECT_EQ(log.substr(at + 40, 4), "&x=1");
    const int64_t days_before = asked_at - static_cast<int64_t>(timegm(&t));
    EXPECT_GE(days_before, 3 * 86400 - 2);
    EXPECT_LE(days_before, 3 * 86400 + 3);
}

// The server's ETag goes back with the next poll, and its "not modified"
// is no failure.
TEST_F(Kfeed, AnUnchangedFeedIsNotFetchedAgain) {
    FeedServer server;
    ASSERT_TRUE(server.start(dir)) << read_file(dir / "server.err");
    testsupport::ChildProcess feeder;
    ASSERT_TRUE(feeder.start({kKfeed, "--url", server.url("/etag"), "--interval", "1", "--ini",
                              kIni, "--lines", "messages.txt"},
                             {}, dir, dir / "kfeed.out", dir / "kfeed.err"));
    auto count = [&](const std::string& what) {
        const std::string log = read_file(dir / "server.err");
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_TRUE(
        testsupport::eventually([&] { return count("\"GET /etag HTTP/1.1\" 304") >= 2; }, 20000ms))
        << read_file(dir / "server.err") << read_file(dir / "kfeed.err");
    EXPECT_EQ(feeder.terminate(), 0) << read_file(dir / "kfeed.err");
    EXPECT_EQ(count("\"GET /etag HTTP/1.1\" 200"), 1);
    EXPECT_EQ(read_file(dir / "kfeed.err").find("next poll"), std::string::npos)
        << read_file(dir / "kfeed.err");
    const std::vector<std::string> lines = decoded();
    EXPECT_EQ(cut_like(lines, kDay1), kDay1);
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
                      FailingFeed{"/broken", "not a feed: broken JSON at byte "},
                      FailingFeed{"/nothing", "the server answered HTTP 404"}),
    [](const auto& p) { return std::string(p.param.path + 1); });

// A serial device: here the far end of a pseudo-terminal the test holds,
// read back from its near end.  Every message arrives whole, ended by CR
// LF, at no more than the line's pace.
TEST_F(Kfeed, WritesToADeviceAtTheLinesPace) {
    const int near = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(near, 0);
    ASSERT_EQ(::grantpt(near), 0);
    ASSERT_EQ(::unlockpt(near), 0);
    const std::string far = ::ptsname(near);
    const auto start = std::chrono::steady_clock::now();
    const auto r = kfeed({"--file", kData + "day1.geojson", "--ini", kIni, "--device", far,
                          "--settings", "9600,N,8,1"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.err;
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd p{near, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0 || !(p.revents & POLLIN)) break;
        const ssize_t n = ::read(near, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    ::close(near);
    std::vector<std::string> messages;
    size_t chars = 0;
    for (size_t at = 0; at < got.size();) {
        const size_t end = got.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a message without its CR LF: " << got.substr(at);
        messages.push_back(got.substr(at, end - at));
        chars += end + 2 - at;
        at = end + 2;
    }
    std::string text;
    for (const std::string& m : messages) text += m + "\n";
    write_file(dir / "messages.txt", text);
    const std::vector<std::string> lines = decoded();
    EXPECT_EQ(cut_like(lines, kDay1), kDay1);
    // 10 bits a character at 9600 baud: at least 1.04 ms each.
    EXPECT_GE(seconds, static_cast<double>(chars) * 10 / 9600 * 0.9) << chars << " characters";
}

// What a pseudo-terminal's reader has not read when it closes the line is
// gone.  A reader that leaves in the middle of a message (the monitor
// quitting without rxbuffer) is not the end of that message: the next
// reader gets it whole, and every message after it.
TEST_F(Kfeed, AReaderThatLeavesInTheMiddleOfAMessageLosesNothing) {
    testsupport::ChildProcess feeder;
    const std::string pty = start_on_pty(
        feeder,
        {"--file", kData + "day1.geojson", "--ini", kIni, "--pty", "--settings", "1200,N,8,1"},
        dir);
    ASSERT_FALSE(pty.empty()) << read_file(dir / "kfeed.err");
    // Reads until `enough` characters came or the line stays quiet for 3 s.
    auto read_line = [&](size_t enough) {
        const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY);
        std::string got;
        char buffer[256];
        while (fd >= 0 && got.size() < enough) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0 || !(p.revents & POLLIN)) break;
            const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, enough - got.size()));
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        if (fd >= 0) ::close(fd);
        return got;
    };
    const std::string first = read_line(20);  // a part of the first event message
    ASSERT_EQ(first.substr(0, 13), "E 40191336CI0");
    std::this_thread::sleep_for(500ms);
    const std::string second = read_line(100000);
    EXPECT_EQ(feeder.wait_exit(10000ms), 0) << read_file(dir / "kfeed.err");
    std::string text;
    for (const std::string& m : lines_of(second)) text += m.substr(0, m.find('\r')) + "\n";
    write_file(dir / "messages.txt", text);
    EXPECT_EQ(cut_like(decoded(), kDay1), kDay1) << second;
}

// Ended while the last message is on its way: that message did not go out
// whole, so it is not kept as sent, and the next run sends it.
TEST_F(Kfeed, AMessageCutShortByTheEndIsSentByTheNextRun) {
    testsupport::ChildProcess feeder;
    const std::string pty = start_on_pty(
        feeder,
        {"--file", kData + "day1.geojson", "--ini", kIni, "--pty", "--settings", "1200,N,8,1"},
        dir);
    ASSERT_FALSE(pty.empty()) << read_file(dir / "kfeed.err");
    const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // The last message is the comment on the Johannesburg event; it takes a
    // third of a second at 1200 baud.  The end comes after its first part.
    const std::string last_start = "ME40191500CI";
    std::string got;
    char buffer[256];
    while (got.find(last_start) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0 || !(p.revents & POLLIN)) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    ASSERT_NE(got.find(last_start), std::string::npos) << got;
    EXPECT_EQ(feeder.terminate(), 0) << read_file(dir / "kfeed.err");
    ::close(fd);
    ASSERT_EQ(got.find("Johannesburg, CA\r\n"), std::string::npos) << "the end came too late";

    const auto r =
        kfeed({"--file", kData + "day1.geojson", "--ini", kIni, "--lines", "messages.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> again = lines_of(read_file(dir / "messages.txt"));
    EXPECT_NE(std::find(again.begin(), again.end(), "ME40191500CI6 km SW of Johannesburg, CA"),
              again.end())
        << read_file(dir / "messages.txt");
}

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
