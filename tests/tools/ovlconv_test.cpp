// ovlconv run as a user runs it: its argument checks and questions, and the
// binary file compared byte for byte with an independent Python conversion
// and read back by an independent Python reader.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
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

const char kOvlconv[] = OVLCONV_PROGRAM;

// Converts `source` (in `dir`) and checks the result against the Python
// conversion of the same text.
void expect_same_as_reference_conversion(const fs::path& dir, const std::string& source) {
    RunResult r = run_tool(kOvlconv, {source, "out.bin"}, "", dir);
    ASSERT_EQ(r.status, 0) << r.out;
    run_python("ovl_reference.py", {source, "expected.bin"}, dir);
    std::string actual = read_file(dir / "out.bin");
    std::string expected = read_file(dir / "expected.bin");
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected) << "out.bin differs from the reference conversion";
}

TEST(Ovlconv, ConvertsTheEdgeCases) {
    fs::path dir = work_dir();
    fs::copy_file(data_dir() / "ovl_edges.txt", dir / "edges.txt");
    RunResult r = run_tool(kOvlconv, {"edges.txt", "edges.bin"}, "", dir);
    EXPECT_EQ(r.status, 0);
    expect_reference(r.out, "ovlconv_edges.out");
    // Records, boxes and points as an independent reader sees them.
    expect_reference(run_python("read_ovl.py", {"edges.bin"}, dir), "ovlconv_edges.bin.txt");
    expect_same_as_reference_conversion(dir, "edges.txt");
}

TEST(Ovlconv, LastLineWithoutLineFeed) {
    fs::path dir = work_dir();
    fs::copy_file(data_dir() / "ovl_no_newline.txt", dir / "in.txt");
    expect_same_as_reference_conversion(dir, "in.txt");
}

TEST(Ovlconv, EmptySourceGivesOneEmptyHeader) {
    fs::path dir = work_dir();
    write_file(dir / "in.txt", "");
    expect_same_as_reference_conversion(dir, "in.txt");
    EXPECT_EQ(fs::file_size(dir / "out.bin"), 38u);
}

// A group longer than a record's 16-bit count goes on in further records,
// each starting at the last point of the one before.
TEST(Ovlconv, LongGroupIsSplitIntoRecords) {
    fs::path dir = work_dir();
    std::string text = "$\n";
    char line[64];
    for (int i = 0; i < 70000; ++i) {
        std::snprintf(line, sizeof line, "%.5f %.5f\n", -179.0 + i * 0.005, 60.0 - i * 0.001);
        text += line;
    }
    text += "$\n1 1\n";
    write_file(dir / "in.txt", text);
    expect_same_as_reference_conversion(dir, "in.txt");
    std::string dump = run_python("read_ovl.py", {"out.bin"}, dir);
    EXPECT_NE(dump.find("count 32767"), std::string::npos);
    EXPECT_NE(dump.find("count 4468"), std::string::npos);  // 70000 - 2 * 32767 + 2
    RunResult r = run_tool(kOvlconv, {"in.txt", "again.bin"}, "", dir);
    EXPECT_NE(r.out.find("Number of points converted = 70001\nNumber of polygons = 4"),
              std::string::npos)
        << r.out;
}

// Lines of every length, many longer than a line read, over more than the
// program's read block (1 MiB), so pieces fall across its refills.
TEST(Ovlconv, LongLinesAcrossTheReadBlocks) {
    fs::path dir = work_dir();
    std::string text;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    char point[64];
    while (text.size() < 1536 * 1024) {
        uint32_t kind = next(20);
        if (kind == 0) {
            text += "$" + std::string(next(300), 'x');
        } else if (kind == 1) {
            std::snprintf(point, sizeof point, "%.3f", static_cast<double>(next(18000)) / 100);
            text += std::string(200 + next(400), ' ') + point;
        } else {
            std::snprintf(point, sizeof point, "%.4f %.4f", static_cast<double>(next(36000)) / 100,
                          static_cast<double>(next(18000)) / 100);
            text += point + std::string(next(40), ' ');
        }
        text += '\n';
    }
    text.pop_back();  // the last line has no line feed
    write_file(dir / "in.txt", text);
    expect_same_as_reference_conversion(dir, "in.txt");
}

struct ArgCase {
    const char* name;
    std::vector<std::string> args;
    const char* input;
    bool destination_present;  // "old.bin" exists before the run
    int status;
    bool converted;
    friend void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }
};

class OvlconvArguments : public ::testing::TestWithParam<ArgCase> {};

TEST_P(OvlconvArguments, OutputStatusAndDestination) {
    const ArgCase& c = GetParam();
    fs::path dir = work_dir();
    write_file(dir / "in.txt", "$\n1 2\n3 4\n");
    if (c.destination_present) write_file(dir / "old.bin", "old contents");
    RunResult r = run_tool(kOvlconv, c.args, c.input, dir);
    EXPECT_EQ(r.status, c.status);
    expect_reference(r.out, std::string("ovlconv_") + c.name + ".out");
    if (c.destination_present) {
        std::string now = read_file(dir / "old.bin");
        if (c.converted)
            EXPECT_EQ(now.size(), 38u + 2 * 8);
        else
            EXPECT_EQ(now, "old contents");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ovlconv, OvlconvArguments,
    ::testing::Values(ArgCase{"help_question_mark", {"?"}, "", false, 0, false},
                      ArgCase{"help_word", {"hElP", "x", "y"}, "", false, 0, false},
                      ArgCase{"no_arguments", {}, "", false, 2, false},
                      ArgCase{"one_argument", {"in.txt"}, "", false, 2, false},
                      ArgCase{"three_arguments", {"in.txt", "a", "b"}, "", false, 2, false},
                      ArgCase{"missing_source", {"missing.txt", "new.bin"}, "", false, 1, false},
                      ArgCase{"overwrite_declined", {"in.txt", "old.bin"}, "N\n", true, 1, false},
                      ArgCase{"overwrite_no_answer", {"in.txt", "old.bin"}, "", true, 1, false},
                      ArgCase{"overwrite_accepted", {"in.txt", "old.bin"}, "y\n", true, 0, true},
                      ArgCase{"new_destination", {"in.txt", "new.bin"}, "", false, 0, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Names of any length go into the messages whole.
TEST(Ovlconv, LongNamesInTheQuestion) {
    fs::path dir = work_dir();
    write_file(dir / "in.txt", "1 2\n");
    std::string name = std::string(200, 'd') + ".bin";
    write_file(dir / name, "old");
    RunResult r = run_tool(kOvlconv, {"in.txt", name}, "n\n", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(name + " : File already exists\nDo you want to write over it? (y/n)"),
              std::string::npos);
    EXPECT_EQ(read_file(dir / name), "old");
}

TEST(Ovlconv, ReadOnlyDestinationIsRefused) {
    fs::path dir = work_dir();
    write_file(dir / "in.txt", "1 2\n");
    write_file(dir / "ro.bin", "read only");
    ::chmod((dir / "ro.bin").c_str(), 0444);
    std::string program = kOvlconv;
    std::vector<std::string> args = {"in.txt", "ro.bin"};
    if (!unprivileged_when_root(program, args)) GTEST_SKIP() << "root, and no setpriv";
    // The folder is open to all: only the file itself refuses the change.
    fs::permissions(dir, fs::perms::all);
    RunResult r = run_tool(program, args, "y\n", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Destination: ro.bin: is a read only file. Can't write output."),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Do you want"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir / "ro.bin"), "read only");
}

// Where the message says less than the truth (a source we may not read is
// "not found", a folder as destination "read only"), a second line names
// the path with the system's reason.
TEST(Ovlconv, RefusalsNameThePathAndTheReason) {
    fs::path dir = work_dir();
    write_file(dir / "in.txt", "1 2\n");
    fs::create_directories(dir / "folder");
    RunResult r = run_tool(kOvlconv, {"in.txt", "folder"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Destination: folder: is a read only file. Can't write output.\nfolder: " +
                         std::string(std::strerror(EISDIR)) + "\n"),
              std::string::npos)
        << r.out;

    write_file(dir / "secret.txt", "1 2\n");
    ::chmod((dir / "secret.txt").c_str(), 0);
    std::string program = kOvlconv;
    std::vector<std::string> args = {"secret.txt", "out.bin"};
    if (!unprivileged_when_root(program, args)) GTEST_SKIP() << "root, and no setpriv";
    fs::permissions(dir, fs::perms::all);
    r = run_tool(program, args, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\nERROR: file not found:secret.txt\nsecret.txt: " +
                         std::string(std::strerror(EACCES)) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(dir / "out.bin"));
}

// Ended by an interrupt or a termination request in the middle of a
// conversion (its source a pipe that has not ended), ovlconv leaves neither
// its temporary file nor a destination behind, and ends by the signal.
class OvlconvSignal : public ::testing::TestWithParam<int> {};

TEST_P(OvlconvSignal, RemovesTheTemporaryFile) {
    fs::path dir = work_dir();
    ASSERT_EQ(::mkfifo((dir / "feed.txt").c_str(), 0600), 0);
    // Held open for reading and writing: the feed never ends while we hold it.
    int feed = ::open((dir / "feed.txt").c_str(), O_RDWR);
    ASSERT_GE(feed, 0);
    const std::string points = "1 2\n3 4\n";
    ASSERT_EQ(::write(feed, points.data(), points.size()), static_cast<ssize_t>(points.size()));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl(kOvlconv, kOvlconv, "feed.txt", "out.bin", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path temp = dir / "out.bin.new";
    bool seen = false;
    for (int i = 0; i < 1000 && !(seen = fs::exists(temp)); ++i) ::usleep(10000);
    EXPECT_TRUE(seen);
    ::kill(pid, GetParam());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(feed);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(dir / "out.bin"));
}

INSTANTIATE_TEST_SUITE_P(Signals, OvlconvSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& param_info) {
                             return std::string(param_info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// A coordinate that a 4-byte float cannot hold (it would be written as an
// infinity, where the map stops drawing the file) is refused, naming the
// line; an existing destination stays as it was.
TEST(Ovlconv, ACoordinateBeyondTheFloatsIsRefusedNamingTheLine) {
    fs::path dir = work_dir();
    for (const char* bad : {"3.5e38 12", "-118.5 -1e39", "1e999 5"}) {
        write_file(dir / "in.txt", std::string("-118 34\n$\n") + bad + "\n-117 35\n");
        write_file(dir / "out.bin", "kept");
        RunResult r = run_tool(kOvlconv, {"in.txt", "out.bin"}, "y\n", dir);
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_NE(r.out.find(std::string("ERROR: in.txt: line 3: a coordinate beyond the range "
                                         "of the binary format (4-byte floats): ") +
                             bad + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(read_file(dir / "out.bin"), "kept");
    }
    // The largest float itself fits.
    write_file(dir / "in.txt", "3.4028234e38 -3.4028234e38\n");
    fs::remove(dir / "out.bin");
    EXPECT_EQ(run_tool(kOvlconv, {"in.txt", "out.bin"}, "", dir).status, 0);
}

TEST(Ovlconv, UnreadableSourceLeavesNoDestination) {
    fs::path dir = work_dir();
    fs::create_directories(dir / "folder");
    RunResult r = run_tool(kOvlconv, {"folder", "out.bin"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: cannot read file: folder: "), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "out.bin"));
}

TEST(Ovlconv, UnwritableFolderIsAFailure) {
    fs::path dir = work_dir();
    write_file(dir / "in.txt", "1 2\n");
    RunResult r = run_tool(kOvlconv, {"in.txt", "no/such/folder/out.bin"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: cannot write file: no/such/folder/out.bin"), std::string::npos)
        << r.out;
}

// On a terminal the count goes up in place: each new figure backs over the
// one before.
TEST(Ovlconv, CountsInPlaceOnATerminal) {
    fs::path dir = work_dir();
    write_file(dir / "in.txt", "1 2\n3 4\n");
    std::string cmd = "cd " + quoted(dir.string()) + " && script -qec " +
                      quoted(quoted(kOvlconv) + " in.txt out.bin") + " /dev/null > tty.out";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no pseudo-terminal";
    std::string out = read_file(dir / "tty.out");
    EXPECT_NE(out.find("Number of points converted = 0\b2"), std::string::npos) << out;
}

}  // namespace
}  // namespace kestra
