// kconv22 run as a user runs it: the old list file converted line by line,
// the output compared byte for byte with a reference written by hand, and
// the converted lines read back by the monitor's list reader.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "core/quake.h"
#include "tests/tools/tool_run.h"

namespace kestra {
namespace {

using namespace tooltest;
namespace fs = std::filesystem;

// Runs the converter as a separate process in a scratch folder and judges it by exit status,
// standard output and the files left behind. The base fixture lays out the sample input for each
// test, and two parameterised suites extend it. One feeds a single old line at a time and expects
// the fixed header plus at most one converted line; the other varies the arguments and the answer
// to the overwrite question. The remaining tests cover the whole sample, reading the result back,
// the count on a terminal, and runs that must fail without leaving a false result.
const char kKconv22[] = KCONV22_PROGRAM;

class Kconv22 : public ::testing::Test {
  protected:
    // copy_file without options throws when the target exists, so work_dir() has to hand out a
    // folder that holds no old.txt yet.
    void SetUp() override {
        dir = work_dir();
        fs::copy_file(data_dir() / "kconv_old.txt", dir / "old.txt");
    }
    // Working folder of the runs. The tool is given names relative to it, which is why the
    // expected messages quote short names such as 'old.txt'.
    fs::path dir;
};

TEST_F(Kconv22, ConvertsTheOldLines) {
    RunResult r = run_tool(kKconv22, {"old.txt", "new.dat"}, "", dir);
    EXPECT_EQ(r.status, 0);
    // Ten convertible lines: the count 10 right before " events written to ".
    EXPECT_EQ(r.out,
              "Converts KESTRA version 2.10 list file format\n"
              "      to KESTRA version 2.21 list file format\n"
              "\nReading file 'old.txt' ... 10 events written to new.dat");
    EXPECT_EQ(read_file(dir / "new.dat"), read_file(data_dir() / "kconv_new.dat"));
}

// The monitor's list reader takes every converted line.
TEST_F(Kconv22, MonitorReadsTheConvertedLines) {
    RunResult r = run_tool(kKconv22, {"old.txt", "new.dat"}, "", dir);
    ASSERT_EQ(r.status, 0);
    std::string text = read_file(dir / "new.dat");
    std::vector<std::string> lines;
    // Cuts out one line per pass without its line feed and goes on just past it, so a file that
    // ends in a line feed gives no extra empty line.
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    // Four header lines and the ten converted events. This is an ASSERT because the checks below
    // index into the lines.
    ASSERT_EQ(lines.size(), 14u);
    // The header lines must yield no event, which the reader reports as 0.
    for (size_t i = 0; i < 4; ++i) {
        QuakeEvent e = blank_event();
        EXPECT_EQ(parse_list_line(lines[i], e), 0) << lines[i];
    }
    QuakeEvent first = blank_event();
    EXPECT_GT(parse_list_line(lines[4], first), 0);
    // Takes exactly ten characters, eight digits, the P and a blank, so the check needs no
    // terminator in id.
    EXPECT_EQ(std::string(first.id, 10), "00123456P ");
    EXPECT_EQ(first.version, 'A');
    EXPECT_EQ(first.gmt.year, 89);
    // Months count from zero here: 11 with day 31 is December, as November has no 31st.
    EXPECT_EQ(first.gmt.month, 11);
    EXPECT_EQ(first.gmt.day, 31);
    // Degrees, minutes and seconds become decimal degrees: 34 + 12/60 + 5/3600 is about 34.20139.
    // West is negative, so 118 degrees 30 minutes W reads as -118.5.
    EXPECT_NEAR(first.latitude, 34 + 12 / 60.0 + 5 / 3600.0, 1e-9);
    EXPECT_NEAR(first.longitude, -(118 + 30 / 60.0), 1e-9);
    EXPECT_DOUBLE_EQ(first.depth, 10.5);
    EXPECT_DOUBLE_EQ(first.magnitude, 4.5);
    ASSERT_TRUE(first.note.has_value());
    EXPECT_EQ(*first.note, "Felt in town");
    for (size_t i = 5; i < lines.size(); ++i) {
        QuakeEvent e = blank_event();
        EXPECT_GT(parse_list_line(lines[i], e), 0) << lines[i];
    }
}

// On a terminal the count goes up in place: each new figure backs over the
// one before.
TEST_F(Kconv22, CountsInPlaceOnATerminal) {
    // Quoted twice because two shells read it: the inner quotes serve the shell that script
    // starts, the outer ones the shell of std::system. The typescript goes to /dev/null, and what
    // the terminal showed is caught in tty.out.
    std::string cmd = "cd " + quoted(dir.string()) + " && script -qec " +
                      quoted(quoted(kKconv22) + " old.txt new.dat") + " /dev/null > tty.out";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no pseudo-terminal";
    std::string out = read_file(dir / "tty.out");
    // One backspace takes back the single digit 0 before 10 is printed. The text searched for
    // holds no line feed, since a terminal may turn that into a carriage return and line feed.
    EXPECT_NE(out.find("Reading file 'old.txt' ... 0\b10 events written to new.dat"),
              std::string::npos)
        << out;
}

// An existing output we may not change is not replaced after the yes.
TEST_F(Kconv22, ReadOnlyOutputIsNotReplaced) {
    write_file(dir / "ro.dat", "read only");
    ::chmod((dir / "ro.dat").c_str(), 0444);
    std::string program = kKconv22;
    std::vector<std::string> args = {"old.txt", "ro.dat"};
    // Root may write to a file despite mode 0444, so the refusal can only be seen when the run
    // gives up that privilege.
    if (!unprivileged_when_root(program, args)) GTEST_SKIP() << "root, and no setpriv";
    // The folder is open to all: only the file itself refuses the change.
    fs::permissions(dir, fs::perms::all);
    RunResult r = run_tool(program, args, "y\n", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("(y/n)\nError: 'ro.dat': Permission denied\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir / "ro.dat"), "read only");
}

TEST_F(Kconv22, UnreadableInputLeavesNoOutput) {
    fs::create_directories(dir / "folder");
    RunResult r = run_tool(kKconv22, {"folder", "new.dat"}, "", dir);
    EXPECT_EQ(r.status, 1);
    // Only the start of the message is matched; the system's reason after the colon is left open.
    EXPECT_NE(r.out.find("\nError: 'folder': "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("events written"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "new.dat"));
}

// A full disk: the count is never told as written, the error names the
// output with the system's reason, and no output or temporary file stays.
TEST_F(Kconv22, AFullDiskIsNotToldAsWritten) {
    // 200 copies of the sample make the output large enough to hit the limit during the
    // conversion.
    const std::string old = read_file(dir / "old.txt");
    std::string many;
    for (int i = 0; i < 200; ++i) many += old;
    write_file(dir / "many.txt", many);
    RunResult r = run_tool_on_full_disk(kKconv22, {"many.txt", "new.dat"}, "", dir, 20);
    EXPECT_EQ(r.status, 1);
    // EFBIG is the error for a write beyond a file size limit, so that is the reason expected here
    // rather than the one for a device without space.
    EXPECT_NE(r.out.find("\nError: 'new.dat': " + std::string(std::strerror(EFBIG)) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("events written"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "new.dat"));
    EXPECT_FALSE(fs::exists(dir / "new.dat.new"));
}

// The line-length rules, one old line at a time: the converted line written
// by hand from the column layout, or none.
struct LineCase {
    // Also becomes the last part of the test's name, so it must be unique within the suite and
    // hold only letters, digits and underscores.
    const char* name;
    // Without a line feed; the test adds it.
    std::string old_line;
    std::string new_line;  // empty: the line is not converted
    // GoogleTest calls this to show the parameter, so a failure names the case instead of dumping
    // the fields.
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

// Date, time, magnitude and position: columns 0-40.
const std::string kOldHead = "89/12/31 23:59 4.5 34\37012'05\"N 118\37030'00\"W";
// The same head after conversion: the year gains its century, the time gains seconds, and the
// magnitude is gone because it moves behind the depth. An octal escape ends after three digits, so
// \37012 is one byte followed by the text 12.
const std::string kNewHead = " 1989/12/31 23:59:00.0 34\37012'05\"N 118\37030'00\"W";

class Kconv22Lines : public Kconv22, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Kconv22Lines, ConvertsOrSkips) {
    const LineCase& c = GetParam();
    write_file(dir / "one.txt", c.old_line + "\n");
    RunResult r = run_tool(kKconv22, {"one.txt", "one.dat"}, "", dir);
    // A skipped line is not an error: the run still ends with 0 and writes the header.
    ASSERT_EQ(r.status, 0) << r.out;
    const char* count = c.new_line.empty() ? "0" : "1";
    // The dots before the count pin the whole figure, so 11 could not pass for 1.
    EXPECT_NE(r.out.find(std::string("... ") + count + " events written to one.dat"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir / "one.dat"),
              "V2.21 PAGER DATA: ORVALIS-DGVN BROADCAST OF EARTHQUAKES\n"
              "EVENT-NUMBER   GREENWICH-TIME        LATITUDE   LONGITUDE  DEPTH MAG Codes\n"
              "TpIdNumberSrV year/mo/da hr:mn:sec  dg mn sec  deg mn sec    km      "
              "NstNphDminRmsErhErzGpMNmEmL\n"
              "------------- ---------- ---------- ---------- ----------- ----- --- -----\n" +
                  c.new_line);
}

// The head fills 41 columns, the depth 5 and the number up to 6, so a five-digit number gives 41 +
// 5 + 5 = 51. The number is padded to eight digits, 12345 becoming 00012345. A depth that is no
// number turns into five question marks and the line is kept, while a blank number or a first
// character that is not a digit drops the line.
INSTANTIATE_TEST_SUITE_P(
    Kconv22, Kconv22Lines,
    ::testing::Values(
        LineCase{"length_50_skipped", kOldHead + " 10.51234", ""},
        // 51 characters, the shortest line taken: a five-digit event number.
        LineCase{"length_51", kOldHead + " 10.512345", "E 00012345P  " + kNewHead + "  10.5 4.5\n"},
        LineCase{"length_52_blank_version", kOldHead + " 10.5000052",
                 "E 00000052P  " + kNewHead + "  10.5 4.5\n"},
        LineCase{"length_53_version", kOldHead + " 10.5000053V",
                 "E 00000053P V" + kNewHead + "  10.5 4.5\n"},
        LineCase{"length_56_no_note", kOldHead + " 10.5000056D   ",
                 "E 00000056P D" + kNewHead + "  10.5 4.5\n"},
        LineCase{"length_57_note", kOldHead + " 10.5000057E  ab",
                 "E 00000057P E" + kNewHead + "  10.5 4.5 $ab\n"},
        LineCase{"depth_text", kOldHead + " deep000058F",
                 "E 00000058P F" + kNewHead + " ????? 4.5\n"},
        LineCase{"number_blank_skipped", kOldHead + " 10.5      G", ""},
        LineCase{"letter_first_skipped", "x" + kOldHead.substr(1) + " 10.5000059H", ""},
        LineCase{"blank_first_skipped", " " + kOldHead.substr(1) + " 10.5000060I", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct EndCase {
    const char* name;
    std::vector<std::string> args;
    // Standard input for the run; empty means the overwrite question meets the end of input, which
    // counts as a refusal.
    const char* input;
    bool output_present;  // "new.dat" exists before the run
    int status;
    const char* out;  // after the banner
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class Kconv22Ends : public Kconv22, public ::testing::WithParamInterface<EndCase> {};

TEST_P(Kconv22Ends, OutputStatusAndFile) {
    const EndCase& c = GetParam();
    if (c.output_present) write_file(dir / "new.dat", "keep me\n");
    RunResult r = run_tool(kKconv22, c.args, c.input, dir);
    EXPECT_EQ(r.status, c.status);
    // The whole output is compared, so the banner must also come before usage texts and errors.
    EXPECT_EQ(r.out, std::string("Converts KESTRA version 2.10 list file format\n"
                                 "      to KESTRA version 2.21 list file format\n") +
                         c.out);
    if (c.output_present) {
        std::string now = read_file(dir / "new.dat");
        // Only a run that succeeds may replace the old file; after a refusal its contents must be
        // untouched.
        if (c.status == 0)
            EXPECT_EQ(now, read_file(data_dir() / "kconv_new.dat"));
        else
            EXPECT_EQ(now, "keep me\n");
    }
}

const char kUsage[] = "\nUsage: KCONV22 <infilename> <outfilename>";

// Status 2 goes with missing arguments, 1 with a file error or an overwrite not confirmed, and 0
// with a conversion or a request for help.
INSTANTIATE_TEST_SUITE_P(
    Kconv22, Kconv22Ends,
    ::testing::Values(EndCase{"no_arguments", {}, "", false, 2, kUsage},
                      EndCase{"help", {"?"}, "", false, 0, kUsage},
                      EndCase{"missing_input",
                              {"missing.txt", "new.dat"},
                              "",
                              false,
                              1,
                              "\nError: 'missing.txt': No such file or directory\n"},
                      EndCase{"missing_output_name", {"old.txt"}, "", false, 2, kUsage},
                      EndCase{"overwrite_declined",
                              {"old.txt", "new.dat"},
                              "n\n",
                              true,
                              1,
                              "File exists; do you want to overwrite it? (y/n)"},
                      EndCase{"overwrite_no_answer",
                              {"old.txt", "new.dat"},
                              "",
                              true,
                              1,
                              "File exists; do you want to overwrite it? (y/n)"},
                      EndCase{"overwrite_accepted",
                              {"old.txt", "new.dat"},
                              "Y\n",
                              true,
                              0,
                              "File exists; do you want to overwrite it? (y/n)"
                              "\nReading file 'old.txt' ... 10 events written to new.dat"},
                      EndCase{"output_folder_missing",
                              {"old.txt", "no/such/new.dat"},
                              "",
                              false,
                              1,
                              "\nError: 'no/such/new.dat': No such file or directory\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kestra
