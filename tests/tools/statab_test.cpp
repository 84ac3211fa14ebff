// statab run as a user runs it: names on the command line or answered,
// answers on standard input, the output and the database checked against
// reference files and an independent Python reader.
#include <gtest/gtest.h>

#include <chrono>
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

// A source that opens but cannot be read (a folder) is a failure, and no
// database is left behind.
TEST(Statab, UnreadableSourceLeavesNoDatabase) {
    fs::path dir = work_dir();
    fs::create_directories(dir / "folder");
    RunResult r = run_tool(kStatab, {"folder", "new.sdb"}, "CI\nX\nY\n", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Unable to read file: folder : "), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "new.sdb"));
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
    if (c.other_present && c.status != 0) EXPECT_EQ(read_file(dir / "other.sdb"), "keep me\n");
    if (c.database_present) EXPECT_EQ(read_file(dir / "ci.sdb"), database_before);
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
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestra
