// kdecode run as a user runs it: in a working folder of its own, on feed
// files, its output and the list data file checked.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "message_builders.h"
#include "pager/decoders.h"
#include "pager/framing.h"
#include "pager/record.h"
#include "station_db_writer.h"
#include "tests/support/program_run.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;
using namespace kestra::testing;

using testsupport::quoted;
using testsupport::read_file;
using testsupport::write_file;
using ToolRun = testsupport::RunResult;

class Kdecode : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder carries the test's name and is cleared at the start, not at the end, so the
        // files of the last run stay there to be looked at.
        dir = fs::path(KESTRA_BINARY_DIR) / "tests/kdecode/work" / info->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ToolRun run(const std::vector<std::string>& args) {
        return testsupport::run_program(KDECODE_PROGRAM, args, "", dir);
    }
    // The outcome column of each output line.
    static std::vector<std::string> outcomes(const std::string& out) {
        std::vector<std::string> v;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            // For "25\tstored\tE ..." a is 2 and b is 9, so six characters from index 3 are taken:
            // "stored". With one tab b is npos and the rest of the line is taken; with none a + 1
            // wraps to 0 and the whole line is. An unexpected line therefore shows up in the
            // comparison instead of being dropped.
            size_t a = line.find('\t');
            size_t b = line.find('\t', a + 1);
            v.push_back(line.substr(a + 1, b - a - 1));
        }
        return v;
    }
    // Messages of a recorded feed.
    std::vector<std::string> feed() {
        // The order matters: the second full event is a repeat because the first came before it,
        // the note names the number of that event, and the deletion names the event with number
        // 00000077 just ahead of it. OutcomesOfAFeed lists one outcome for each message in this
        // order, so the two lists must be changed together.
        std::string bad = full_event();
        // Index 79 is the last character of the 80-character message. Choosing between two
        // characters makes sure the byte really changes, even if it was '~' already.
        bad[79] = bad[79] == '~' ? '}' : '~';
        EventFields other;
        other.number = "00000077";
        other.minute = 35;
        return {full_event(),
                full_event(),
                bad,
                full_centroid(),
                ground_motion('A', 980),
                "ME12345678CIFelt in the valley",
                full_event(other),
                "DE00000077CI",
                "AA Test page",
                "A 1234567890",
                "no message at all",
                ""};
    }
    // An empty message becomes an empty line, which still yields an output line of its own.
    std::string lines_file(const std::vector<std::string>& messages) {
        std::string s;
        for (const auto& m : messages) s += m + "\n";
        return s;
    }
    std::string raw_file(const std::vector<std::string>& messages) {
        std::string s;
        for (const auto& m : messages) {
            // The length in the head counts the two CR LF pairs but not the head itself: an
            // 80-character message gives "<084>" and takes 89 bytes in the file. DamagedRawLog
            // relies on these sizes.
            std::string r = "\r\n" + m + "\r\n";
            char head[8];
            std::snprintf(head, sizeof head, "<%03d>", static_cast<int>(r.size()));
            s += head + r;
        }
        return s;
    }
    fs::path dir;
};

TEST_F(Kdecode, HelpAndUsageErrors) {
    ToolRun r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match at the very start alone, so this tests for a prefix.
    EXPECT_EQ(r.out.rfind("Usage: kdecode", 0), 0u);
    // Status 2 stands for a command line that cannot be used: no input, an unknown option, a
    // missing argument, two inputs, a malformed number, or a value given to a flag. An input that
    // cannot be read gives 1 instead, as the last case shows.
    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({"--bogus"}).status, 2);
    EXPECT_EQ(run({"--lines"}).status, 2);
    EXPECT_EQ(run({"--lines", "a", "--raw", "b"}).status, 2);
    EXPECT_EQ(run({"--history", "x", "--lines", "a"}).status, 2);
    EXPECT_EQ(run({"--min-magnitude", "4.x", "--lines", "a"}).status, 2);
    EXPECT_EQ(run({"--no-checksum=1", "--lines", "a"}).status, 2);
    r = run({"--lines", "missing.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos);
}

// A folder given as the input is named, with the system's reason; the
// closing line of the load ends with its line feed.
TEST_F(Kdecode, AFolderAsInputIsNamedWithTheReason) {
    fs::create_directories(dir / "feeds");
    for (const char* option : {"--lines", "--raw"}) {
        ToolRun r = run({option, "feeds"});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_NE(r.err.find("kdecode: cannot read 'feeds': " + std::string(std::strerror(EISDIR))),
                  std::string::npos)
            << option << ": " << r.err;
    }
    write_file(dir / "feed.txt", "AA page\n");
    ToolRun r = run({"--lines", "feed.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string closing = "kdecode: 0 quakes in the list from 'kestra.dat'\n";
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(r.err.size(), closing.size());
    EXPECT_EQ(r.err.substr(r.err.size() - closing.size()), closing);
}

// A disk that fills up: the shell's file size limit stands in for it (the
// system refuses writes past it with EFBIG).  The first failure is told with
// the file's name and reason, the count at the end, the status is 1, and
// every line the file does hold is whole.
TEST_F(Kdecode, AFullDiskIsToldOnceCountedAndEndsWithStatus1) {
    std::vector<std::string> messages;
    for (int i = 0; i < 20; ++i) {
        EventFields f;
        // Counting from 10 keeps the number at eight characters, 00000110 to 00000129, and makes
        // the 20 events distinct, so none is passed over as a repeat.
        f.number = "000001" + std::to_string(10 + i);
        f.minute = i;
        messages.push_back(full_event(f));
    }
    write_file(dir / "feed.txt", lines_file(messages));
    // The limit is set in a subshell and exec puts kdecode in its place, so $? is kdecode's own
    // status, written to .status outside the limit. The status of system() is merely that of the
    // final echo. Had SIGXFSZ ended the program, .status would hold a number above 128 instead of
    // 1.
    const std::string cmd =
        "cd " + quoted(dir.string()) + " && (ulimit -f 2; TZ=UTC exec " + quoted(KDECODE_PROGRAM) +
        " --history -1 --lines feed.txt > .stdout 2> .stderr); echo $? > .status";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string err = read_file(dir / ".stderr");
    EXPECT_EQ(read_file(dir / ".status"), "1\n") << err;
    const std::string told =
        "kdecode: cannot append to 'kestra.dat': " + std::string(std::strerror(EFBIG)) + "\n";
    const size_t first = err.find(told);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(told, first + 1), std::string::npos) << err;

    const std::string data = read_file(dir / "kestra.dat");
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.back(), '\n');
    // How many lines fit depends on the shell's block size for ulimit, so the number is counted,
    // not fixed. Kept and lost lines must add up to 20: with 7 kept, the message has to report 13.
    int kept = 0;
    std::istringstream in(data);
    for (std::string line; std::getline(in, line);) kept += line.rfind("E ", 0) == 0;
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 20);
    EXPECT_NE(err.find("kdecode: " + std::to_string(20 - kept) +
                       " lines could not be appended to 'kestra.dat'\n"),
              std::string::npos)
        << err;
}

TEST_F(Kdecode, OutcomesOfAFeed) {
    write_file(dir / "feed.txt", lines_file(feed()));
    // A history of -1 keeps events of any age, so the fixed dates in the messages give the same
    // outcomes whenever the test is run.
    ToolRun r = run({"--history", "-1", "--lines", "feed.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected = {"stored",   "repeat",   "checksum error", "stored",
                                         "stored",   "note",     "stored",         "deletion",
                                         "activity", "activity", "ignored",        "ignored"};
    EXPECT_EQ(outcomes(r.out), expected) << r.out;
    std::istringstream in(r.out);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "25\tstored\t" + full_event());
}

TEST_F(Kdecode, MinimumMagnitudeAndChecksumOptions) {
    std::string bad = full_event();
    bad[79] = bad[79] == '~' ? '}' : '~';
    write_file(dir / "feed.txt", lines_file({bad, ground_motion('V', 50)}));
    // With the checksum test off, the damaged event gets as far as the magnitude test and is
    // refused there; otherwise its outcome would be "checksum error". The ground motion is stored
    // despite the minimum. The options are given in their "=" form here.
    ToolRun r = run({"--history=-1", "--min-magnitude=5", "--no-checksum", "--lines=feed.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(outcomes(r.out), (std::vector<std::string>{"refused", "stored"}));
    // A refused quake is still written, as the monitor writes it.
    std::string data = read_file(dir / "kestra.dat");
    EXPECT_NE(data.find("\nE 12345678CI1 2026/12/30"), std::string::npos);
}

TEST_F(Kdecode, RawLogAndLinesGiveTheSameDataFile) {
    write_file(dir / "feed.txt", lines_file(feed()));
    write_file(dir / "kestra.msg", raw_file(feed()));
    // Separate data files keep the second run from loading the first one's events and reporting
    // them as repeats.
    ToolRun a = run({"--history", "-1", "--data", "lines.dat", "--lines", "feed.txt"});
    ToolRun b = run({"--history", "-1", "--data", "raw.dat", "--raw", "kestra.msg"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(outcomes(a.out), outcomes(b.out));
    EXPECT_EQ(read_file(dir / "lines.dat"), read_file(dir / "raw.dat"));
}

// The data file kdecode writes is the one the monitor's own processing
// writes for the same messages.
TEST_F(Kdecode, WritesWhatTheMonitorWrites) {
    write_file(dir / "feed.txt", lines_file(feed()));
    ToolRun r = run({"--history", "-1", "--lines", "feed.txt"});
    ASSERT_EQ(r.status, 0) << r.err;

    std::string monitor = (dir / "monitor.dat").string();
    ASSERT_TRUE(append_to_list_file(monitor, ""));
    ASSERT_TRUE(set_data_file_name(monitor));
    // The list, its settings, the file name and the decoder state belong to the whole test
    // process, whereas kdecode starts afresh. They are reset and set before the list is prepared,
    // and put back afterwards so that later tests do not inherit them.
    reset_list_settings();
    set_history_length(-1);
    reset_quake_list();
    program_decoder_state() = DecoderState{};
    ASSERT_GE(prepare_quake_list(), 0);
    for (const std::string& m : feed()) {
        // The call takes a writable buffer, so it gets a copy; the length passed leaves out the
        // added NUL.
        std::string b = m;
        b.push_back('\0');
        process_message(b.data(), static_cast<int>(m.size()));
    }
    reset_quake_list();
    reset_data_file_name();
    reset_list_settings();
    EXPECT_EQ(read_file(dir / "kestra.dat"), read_file(monitor));
}

TEST_F(Kdecode, SecondRunLoadsTheDataFileFirst) {
    write_file(dir / "feed.txt", lines_file({full_event(), full_centroid()}));
    ASSERT_EQ(run({"--history", "-1", "--lines", "feed.txt"}).status, 0);
    std::string after_first = read_file(dir / "kestra.dat");
    ToolRun r = run({"--history", "-1", "--lines", "feed.txt"});
    ASSERT_EQ(r.status, 0);
    // Without the load both messages would be "stored" again. Repeats append nothing, so the file
    // must stay byte for byte the same.
    EXPECT_EQ(outcomes(r.out), (std::vector<std::string>{"repeat", "repeat"}));
    EXPECT_EQ(read_file(dir / "kestra.dat"), after_first);
    EXPECT_NE(r.err.find("2 quakes"), std::string::npos) << r.err;
}

// A record cut short (a full disk, a kill) does not take the records after
// it along: they are read, and the stretch that was skipped is told.
TEST_F(Kdecode, DamagedRawLog) {
    // The whole record fills bytes 0 to 88, and the ten characters of the broken one fill 89 to
    // 98; the range in the message includes both ends.
    std::string raw = raw_file({full_event()}) + "<0x5>hello";
    write_file(dir / "kestra.msg", raw);
    ToolRun r = run({"--history", "-1", "--raw", "kestra.msg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(outcomes(r.out), std::vector<std::string>{"stored"});
    EXPECT_NE(r.err.find("kestra.msg: bytes 89 to 98 hold no whole record (a record cut short): "
                         "skipped to its end"),
              std::string::npos)
        << r.err;
    // The head promises 50 bytes and six follow.
    write_file(dir / "cut.msg", "<050>E 1234");
    r = run({"--history", "-1", "--data", "cut.dat", "--raw", "cut.msg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cut short"), std::string::npos) << r.err;

    // A cut record with whole ones after it, as a full disk leaves it once
    // space returns: every whole record is read.
    const std::string first = raw_file({full_event()});
    // The broken piece is 11 bytes long, hence the + 10 for its last byte: 89 to 99. Taking its
    // promised 89 bytes at their word would swallow the start of the centroid record, so reading
    // has to resume at the next head.
    write_file(dir / "gap.msg", first + "<089>E 5678" + raw_file({full_centroid()}));
    r = run({"--history", "-1", "--data", "gap.dat", "--raw", "gap.msg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(outcomes(r.out), (std::vector<std::string>{"stored", "stored"}));
    EXPECT_NE(r.err.find("gap.msg: bytes " + std::to_string(first.size()) + " to " +
                         std::to_string(first.size() + 10) +
                         " hold no whole record (a record cut short): skipped to the next record"),
              std::string::npos)
        << r.err;
}

TEST_F(Kdecode, LongLinesAreCutAsTheFramingCutsThem) {
    // One line gives two outcomes: the 319 filler characters are a message by themselves, and what
    // follows the cut is decoded as the next one, beginning at "AA".
    write_file(dir / "feed.txt", std::string(319, 'x') + "AA page after the cut\n");
    ToolRun r = run({"--history", "-1", "--lines", "feed.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(outcomes(r.out), (std::vector<std::string>{"ignored", "activity"}));
}

TEST_F(Kdecode, PlaceNamesFromTheConfiguredPlaceFile) {
    // Longitude comes before latitude. The place lies so close to the event that the distance in
    // the note comes out as 0.
    write_file(dir / "places.txt", "-118.5 34.0 1 2 3 4 5 Test Town\n");
    write_file(dir / "my.ini", "[reference]\npointfile = places.txt\n");
    write_file(dir / "feed.txt", lines_file({full_event()}));
    ToolRun r = run({"--ini", "my.ini", "--history", "-1", "--lines", "feed.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string data = read_file(dir / "kestra.dat");
    EXPECT_NE(data.find(" $0 miles N of Test Town\n"), std::string::npos) << data;
}

// Compact station messages look their stations up in the databases beside
// the program, as the monitor does, not in the working folder.
TEST_F(Kdecode, StationDatabasesBesideTheProgram) {
    fs::create_directories(dir / "bin");
    // The link gives the program a second path with a folder of its own. The database is found
    // beside the link, not beside the file it points to, so the build folder needs no test data.
    fs::create_symlink(KDECODE_PROGRAM, dir / "bin" / "kdecode");
    DbWriter db("CI");
    // Station number 7 is the key: the reading in the message carries the same number, and the
    // names PAS and HLZ come from this entry.
    db.add(7, 34.25, -118.5, "PAS", "HLZ");
    db.write(dir / "bin" / "CI.sdb");
    // 8932 days from 1996-01-01, times 8640 tens of seconds a day.
    long base = 77172480;  // 2020-06-15 00:00 in tens of seconds since 1996
    write_file(dir / "feed.txt",
               lines_file({station_message("CI", 1000, 0, base, station_reading(7, 0, 0, 20000))}));
    ToolRun r = testsupport::run_program((dir / "bin" / "kdecode").string(),
                                         {"--history", "-1", "--lines", "feed.txt"}, "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(dir / "kestra.dat").find("vertical acceleration at PAS.HLZ\n"),
              std::string::npos);
    // Started from its build folder it has no database for CI.
    r = run({"--history", "-1", "--data", "other.dat", "--lines", "feed.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // An unknown station is no error: the message is still written, with question marks in place
    // of the names.
    EXPECT_NE(read_file(dir / "other.dat").find("acceleration at ????.???\n"), std::string::npos);
}

}  // namespace
}  // namespace kestra
