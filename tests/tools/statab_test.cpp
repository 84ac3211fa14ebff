// statab run as a user runs it: names on the command line or answered,
// answers on standard input, the output and the database checked against
// reference files and an independent Python reader.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace kestra {
namespace {

using namespace tooltest;
namespace fs = std::filesystem;

const char kStatab[] = STATAB_PROGRAM;
const char kBuildAnswers[] =
    "CI\n"
    "ABCDEFGHIJKLMNOPQRST\n"  // 20 characters: 15 are kept
    "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN0123456789\n";  // 72: 63 kept

// The creation time is "now": the header display shows it as a ctime line,
// which the comparison leaves out (it is checked on its own).
std::string mask_created(std::string out) {
    const std::string key = "Created on:      ";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
        size_t start = at + key.size();
        size_t end = out.find('\n', start);
        out.replace(start, end - start, "<time>");
    }
    return out;
}

std::string line_of(const std::string& text, const std::string& key) {
    size_t at = text.find(key);
    if (at == std::string::npos) return "";
    size_t end = text.find('\n', at);
    return text.substr(at + key.size(), end - at - key.size());
}

int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

fs::path build_reference_database(const fs::path& dir) {
    fs::copy_file(data_dir() / "stations.txt", dir / "stations.txt",
                  fs::copy_options::overwrite_existing);
    RunResult r = run_tool(kStatab, {"stations.txt", "ci.sdb"}, kBuildAnswers, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    return dir / "ci.sdb";
}

TEST(Statab, BuildsTheDatabaseAndShowsItsHeader) {
    fs::path dir = work_dir();
    fs::copy_file(data_dir() / "stations.txt", dir / "stations.txt");
    int64_t before = unix_now();
    RunResult r = run_tool(kStatab, {"stations.txt", "ci.sdb"}, kBuildAnswers, dir);
    int64_t after = unix_now();
    EXPECT_EQ(r.status, 0);
    expect_reference(mask_created(r.out), "statab_build.out");

    std::string dump = run_python("read_sdb.py", {"ci.sdb"}, dir);
    // First line: "created T T" with both times of the run.
    std::string created = line_of(dump, "created ");
    long long t1 = 0, t2 = 0;
    ASSERT_EQ(std::sscanf(created.c_str(), "%lld %lld", &t1, &t2), 2) << dump;
    EXPECT_EQ(t1, t2);
    EXPECT_GE(t1, before);
    EXPECT_LE(t1, after);
    // The header display shows the stored time as the C library's ctime does.
    EXPECT_EQ(line_of(r.out, "Created on:      "), line_of(dump, "ctime "));
    std::string rest = dump.substr(dump.find("signature"));
    expect_reference(rest, "statab_build.sdb.txt");
    // No temporary file is left beside the database.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string()[0] != '.') ++files;
    }
    EXPECT_EQ(files, 2);
}

TEST(Statab, QueryModeLooksUpAndDumpsWithWrapAround) {
    fs::path dir = work_dir();
    build_reference_database(dir);
    const char answers[] =
        "d\n"      // 1, 2, 7, 8, 9, 11, 12, 100, 101, 102
        "d\n"      // goes on from 103
        "10238\n"  // the highest number the builder writes
        "d\n"      // from 10238: wraps through the negative numbers to 0, 1, ...
        "10239\n"  // never written
        "-1\n"     // not found; the next dump starts at -1 and wraps at once
        "d\n"
        "70000\n"  // 16 bits: 4464
        "abc\n"    // reads as 0
        "2\n"      // the later of the two records of number 2
        "q\n"
        "d\n";  // not reached
    RunResult r = run_tool(kStatab, {"ci.sdb"}, answers, dir);
    EXPECT_EQ(r.status, 0);
    expect_reference(mask_created(r.out), "statab_query.out");
}

TEST(Statab, DumpOfAnEmptyDatabaseEnds) {
    fs::path dir = work_dir();
    fs::copy_file(data_dir() / "no_stations.txt", dir / "no_stations.txt");
    RunResult built = run_tool(kStatab, {"no_stations.txt", "empty.sdb"}, "XX\nX\nX\n", dir);
    EXPECT_EQ(built.status, 0);
    RunResult r = run_tool(kStatab, {"empty.sdb"}, "d\nd\n", dir);
    EXPECT_EQ(r.status, 0);
    expect_reference(mask_created(r.out), "statab_empty.out");
}

// An existing output we may not change is not replaced after the yes.
TEST(Statab, ReadOnlyOutputIsNotReplaced) {
    fs::path dir = work_dir();
    write_file(dir / "one.txt", "PAS BHZ CI TS 1 34.1 -118.1 0.3 IRS\n");
    write_file(dir / "ro.sdb", "read only");
    ::chmod((dir / "ro.sdb").c_str(), 0444);
    std::string program = kStatab;
    std::vector<std::string> args = {"one.txt", "ro.sdb"};
    if (!unprivileged_when_root(program, args)) GTEST_SKIP() << "root, and no setpriv";
    // The folder is open to all: only the file itself refuses the change.
    fs::permissions(dir, fs::perms::all);
    RunResult r = run_tool(program, args, "y\nCI\nX\nY\n", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("(Y/N)Unable to open file: ro.sdb : Permission denied\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir / "ro.sdb"), "read only");
}

// A source that opens but cannot be read (a folder) is a failure, and no
// database is left behind.
TEST(Statab, UnreadableSourceLeavesNoDatabase) {
    fs::path dir = work_dir();
    fs::create_directories(dir / "folder");
    RunResult r = run_tool(kStatab, {"folder", "new.sdb"}, "CI\nX\nY\n", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Unable to read file: folder : "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("stations written"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "new.sdb"));
}

// A full disk (the index alone is 40 KB): no count is told as written, the
// error names the database with the system's reason, and nothing stays.
TEST(Statab, AFullDiskIsNotToldAsWritten) {
    fs::path dir = work_dir();
    write_file(dir / "one.txt", "PAS BHZ CI TS 1 34.1 -118.1 0.3 IRS\n");
    RunResult r = run_tool_on_full_disk(kStatab, {"one.txt", "new.sdb"}, "CI\nX\nY\n", dir, 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.out.find("\nUnable to write file: new.sdb : " + std::string(std::strerror(EFBIG)) + "\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("stations written"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "new.sdb"));
    EXPECT_FALSE(fs::exists(dir / "new.sdb.new"));
}

// The broadcaster code is the answer's first two characters, zeros when the
// answer is empty; the names keep at most 15 and 63 characters, NUL-padded.
struct AnswerCase {
    const char* name;
    std::string answers;
    std::string broadcaster;   // header bytes 28-29
    std::string abbreviation;  // the characters kept
    std::string full_name;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class StatabAnswers : public ::testing::TestWithParam<AnswerCase> {};

std::string padded(const std::string& text, size_t size) {
    return text + std::string(size - text.size(), '\0');
}

TEST_P(StatabAnswers, HeaderFields) {
    const AnswerCase& c = GetParam();
    fs::path dir = work_dir();
    write_file(dir / "one.txt", "PAS BHZ CI TS 1 34.1 -118.1 0.3 IRS\n");
    RunResult r = run_tool(kStatab, {"one.txt", "ci.sdb"}, c.answers, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    std::string db = read_file(dir / "ci.sdb");
    ASSERT_EQ(db.size(), 41472u + 39u);
    EXPECT_EQ(db.substr(28, 2), c.broadcaster);
    EXPECT_EQ(db.substr(30, 16), padded(c.abbreviation, 16));
    EXPECT_EQ(db.substr(46, 64), padded(c.full_name, 64));
}

INSTANTIATE_TEST_SUITE_P(
    Statab, StatabAnswers,
    ::testing::Values(AnswerCase{"empty_answers", "\n\n\n", std::string(2, '\0'), "", ""},
                      AnswerCase{"no_answers_at_all", "", std::string(2, '\0'), "", ""},
                      AnswerCase{"one_character", "C\nA\nN\n", std::string("C\0", 2), "A", "N"},
                      AnswerCase{
                          "longest_kept",
                          "NCX\n" + std::string(15, 'a') + "\n" + std::string(63, 'f') + "\n", "NC",
                          std::string(15, 'a'), std::string(63, 'f')},
                      AnswerCase{"one_more_cut",
                                 "NC\n" + std::string(16, 'a') + "\n" + std::string(64, 'f') + "\n",
                                 "NC", std::string(15, 'a'), std::string(63, 'f')}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The progress marks show while the build runs, not only at its end: the
// source is a pipe fed one line at a time, and each mark must arrive before
// the next line is given.
TEST(Statab, ProgressMarksShowAsTheyAreMade) {
    fs::path dir = work_dir();
    ASSERT_EQ(::mkfifo((dir / "feed.txt").c_str(), 0600), 0);
    write_file(dir / ".stdin", "CI\nX\nY\n");
    std::string cmd =
        "cd " + quoted(dir.string()) + " && exec " + quoted(kStatab) + " feed.txt ci.sdb < .stdin";
    std::FILE* out = ::popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    int feed = ::open((dir / "feed.txt").c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    // Each line is not written (number 0), so the count stays 0 and every
    // line makes a mark.
    std::string seen;
    for (int line = 0; line < 3; ++line) {
        ASSERT_EQ(::write(feed, "ONLY\n", 5), 5);
        // Waits for the mark; the limit only keeps a broken build from
        // hanging the test.
        while (std::count(seen.begin(), seen.end(), '=') <= line) {
            pollfd p{::fileno(out), POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 30000), 1) << "no mark after line " << line << ": " << seen;
            char buffer[256];
            ssize_t n = ::read(::fileno(out), buffer, sizeof buffer);
            ASSERT_GT(n, 0) << seen;
            seen.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(feed);
    for (int c; (c = std::fgetc(out)) != EOF;) seen += static_cast<char>(c);
    EXPECT_EQ(::pclose(out), 0);
    EXPECT_NE(seen.find("(63 char) > ===\n0 stations written"), std::string::npos) << seen;
}

struct EndCase {
    const char* name;
    std::vector<std::string> args;
    // GoogleTest prints the case by its name.
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
    const char* input;
    bool database_present;  // a built database "ci.sdb" exists before the run
    bool other_present;     // a text file "other.sdb" exists before the run
    int status;
};

class StatabEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(StatabEnds, OutputStatusAndFiles) {
    const EndCase& c = GetParam();
    fs::path dir = work_dir();
    fs::copy_file(data_dir() / "stations.txt", dir / "stations.txt");
    if (c.database_present) build_reference_database(dir);
    if (c.other_present) write_file(dir / "other.sdb", "keep me\n");
    std::string database_before = c.database_present ? read_file(dir / "ci.sdb") : "";

    RunResult r = run_tool(kStatab, c.args, c.input, dir);
    EXPECT_EQ(r.status, c.status);
    expect_reference(mask_created(r.out), std::string("statab_") + c.name + ".out");
    if (c.other_present && c.status != 0) {
        EXPECT_EQ(read_file(dir / "other.sdb"), "keep me\n");
    }
    if (c.database_present) {
        EXPECT_EQ(read_file(dir / "ci.sdb"), database_before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statab, StatabEnds,
    ::testing::Values(
        EndCase{"missing_source", {"missing.txt", "new.sdb"}, "", false, false, 1},
        EndCase{"missing_database", {"missing.sdb"}, "", false, false, 1},
        EndCase{"not_a_database", {"stations.txt"}, "", false, false, 1},
        EndCase{"overwrite_refused", {"stations.txt", "other.sdb"}, "n\n", false, true, 1},
        EndCase{"overwrite_accepted",
                {"stations.txt", "other.sdb"},
                "Y\nNC\nNCSN\nNorth\n",
                false,
                true,
                0},
        // The source is a database and the build is refused: the query mode still runs.
        EndCase{"refused_then_query", {"ci.sdb", "other.sdb"}, "N\n2\n", true, true, 1},
        EndCase{"asked_names_build",
                {},
                "stations.txt\nasked.sdb\nCI\nCISN\nCalifornia\n",
                false,
                false,
                0},
        EndCase{"asked_names_query", {}, "ci.sdb\n\n1\n\n", true, false, 0},
        EndCase{"asked_source_missing", {}, "missing.txt\n", false, false, 1},
        EndCase{"query_ends_at_end_of_input", {"ci.sdb"}, "1", true, false, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kestra
