// Runs the kestra program in a scratch folder and checks what it prints,
// its exit status and the exit steps it ran.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kBanner = "\nTAVO Earthquake Pager, Version 2.8\n";
// Quit, and yes to the question (typed once the question is up).
const std::string kQuitKeys = "<wait 100>q<wait 500>y";

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = fs::path(KESTRA_BINARY_DIR) / "app" / "kestra";
        ASSERT_TRUE(fs::exists(program_)) << program_;
        dir_ = kestra::testsupport::scratch_dir("kestra_program_");
        write(".keys", kQuitKeys);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void write(const std::string& name, const std::string& content) {
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }
    // Starts the program in the scratch folder with `input_fd` as its
    // standard input and its output in .stdout and .stderr.  Its serial
    // ports name devices that do not exist, and its resident buffer service
    // would live in the scratch folder, so nothing outside is touched.
    pid_t spawn(const std::vector<std::string>& args, int input_fd) {
        fs::path out = dir_ / ".stdout";
        fs::path err = dir_ / ".stderr";
        // Nothing of an earlier run may answer wait_for_output.
        fs::remove(out);
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            std::signal(SIGHUP, SIG_DFL);  // even when the tests run under nohup
            if (chdir(dir_.c_str()) != 0) _exit(126);
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr) ||
                dup2(input_fd, 0) < 0)
                _exit(126);
            setenv("KESTRA_TRACE_EXIT_STEPS", "1", 1);
            setenv("KESTRA_COM1", (dir_ / "no-such-com1").c_str(), 1);
            setenv("KESTRA_COM2", (dir_ / "no-such-com2").c_str(), 1);
            setenv("KESTRA_RUNTIME_DIR", dir_.c_str(), 1);
            // The monitor runs on the headless screen and quits at once.
            setenv("KESTRA_HEADLESS", (dir_ / ".keys").c_str(), 1);
            // A test's own settings; an empty value removes the variable.
            for (const auto& [name, value] : env_) {
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            std::vector<char*> argv;
            std::string path = program_.string();
            argv.push_back(path.data());
            std::vector<std::string> copies(args);
            for (auto& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }
    // Runs the program with `input` as its standard input.
    ProgramRun run(const std::vector<std::string>& args, const std::string& input = "") {
        fs::path in = dir_ / ".stdin";
        std::ofstream(in, std::ios::binary) << input;
        int fd = open(in.c_str(), O_RDONLY);
        if (fd < 0) return ProgramRun{};
        ProgramRun r = finish(spawn(args, fd), fd);
        fs::remove(dir_ / ".stdout");
        fs::remove(dir_ / ".stderr");
        fs::remove(in);
        return r;
    }
    // Starts the program with a pipe as its standard input (returned in
    // `input`), so it waits at its first question.
    pid_t start(const std::vector<std::string>& args, int& input) {
        int fds[2];
        if (pipe(fds) != 0) return -1;
        fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        pid_t pid = spawn(args, fds[0]);
        close(fds[0]);
        input = fds[1];
        return pid;
    }
    // Waits (at most 30 s) until the program's output holds `text`.
    bool wait_for_output(const std::string& text) {
        for (int i = 0; i < 3000; ++i) {
            if (slurp(dir_ / ".stdout").find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    ProgramRun finish(pid_t pid, int input) {
        close(input);
        ProgramRun r;
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
        r.out = slurp(dir_ / ".stdout");
        r.err = slurp(dir_ / ".stderr");
        return r;
    }
    fs::path program_;
    fs::path dir_;
    std::vector<std::pair<std::string, std::string>> env_;
};

const std::string kBreakStep = "exit step: restore_break_handlers\n";
const std::string kListStep = "exit step: release_quake_list\n";
// The steps of the screen, from the main loop's end back to the video start.
const std::string kScreenSteps =
    "exit step: release_menu_save_area\n"
    "exit step: free_map_fonts\n"
    "exit step: restore_video\n"
    "exit step: restore_text_screen\n";

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST_F(ProgramTest, StartsAndEndsCleanlyWithoutConfiguration) {
    ProgramRun r = run({"/NOC"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(starts_with(r.out, kBanner)) << r.out;
    EXPECT_EQ(r.out.find("Reading file   'KESTRA.INI'"), std::string::npos);
    // The exit steps ran in the reverse order of their registration: the
    // break handlers, taken over first, were restored last.
    EXPECT_EQ(r.err, std::string("Warning: \"KESTRA.INI\" : ") + std::strerror(ENOENT) + "\n" +
                         kScreenSteps + kListStep + kBreakStep);
}

TEST_F(ProgramTest, ReadsTheConfigurationFile) {
    write("KESTRA.INI", "[title]\nDemo\n[mapfiles]\nmissing.ovl 3\n");
    write("kestra.dat", "");
    ProgramRun r = run({"/NOC"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(starts_with(r.out, kBanner + "Reading file   'KESTRA.INI' ... 3"
                                             "\nWarning: \"missing.ovl\": Map file not found.\n"))
        << r.out;
    EXPECT_EQ(r.err, kScreenSteps + kListStep + kBreakStep);
}

TEST_F(ProgramTest, ConfigurationFileNamedOnTheCommandLine) {
    write("other.ini", "[title]\nX\n");
    ProgramRun r = run({"/I", "other.ini", "/NOC"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(starts_with(r.out, kBanner + "Reading file   'other.ini' ... 1\n")) << r.out;
}

TEST_F(ProgramTest, DecliningToRunWithoutThePagerEndsWithStatusOne) {
    write("KESTRA.INI", "[title]\nX\n");
    ProgramRun r = run({}, "n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(starts_with(r.out, kBanner)) << r.out;
    // The configuration was not read; only the break handlers were taken.
    EXPECT_EQ(r.out.find("Reading file"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, kBreakStep);
}

TEST_F(ProgramTest, AgreeingToRunWithoutThePagerGoesOn) {
    write("KESTRA.INI", "[title]\nX\n");
    ProgramRun r = run({"/COM2"}, "y\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Reading file   'KESTRA.INI' ... 1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, kScreenSteps + kListStep + kBreakStep);
}

TEST_F(ProgramTest, InterruptKeyDoesNotEndTheProgram) {
    int input = -1;
    pid_t pid = start({}, input);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_output("(y/n):"));
    kill(pid, SIGINT);
    // Still waiting for the answer: it goes on when given one, through the
    // rest of the start-up; the break noted meanwhile ends the monitor at
    // the first pass of its main loop, with status 3.
    ASSERT_EQ(::write(input, "y\n", 2), 2);
    ProgramRun r = finish(pid, input);
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_EQ(r.err.substr(r.err.size() - kBreakStep.size()), kBreakStep);
    EXPECT_NE(r.err.find("exit step: restore_video\n"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, TerminationSignalEndsThroughTheExitSteps) {
    for (int signal_number : {SIGTERM, SIGHUP}) {
        int input = -1;
        pid_t pid = start({}, input);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_output("(y/n):"));
        kill(pid, signal_number);
        ProgramRun r = finish(pid, input);
        EXPECT_EQ(r.status, 1000 + signal_number) << r.out;
        EXPECT_NE(r.err.find(kBreakStep), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Reading file"), std::string::npos) << r.out;
    }
}

// A configuration "file" that never ends keeps the program reading; a
// termination request still ends it, through its exit steps.
// A named pipe, a device or a folder under the name of the configuration
// or the data file -- given, or by default -- is refused at once with the
// name and the reason and the command line's status, instead of holding the
// start-up (a pipe) or feeding it without end (/dev/zero).
TEST_F(ProgramTest, APipeADeviceOrAFolderAsTheConfigurationOrTheDataFileIsRefused) {
    struct Case {
        const char* made;  // what the default name holds: "pipe" or "folder"
        std::vector<std::string> args;
        std::string message;
    };
    const std::string pipe = "Is a named pipe (FIFO), not a regular file";
    const std::string device = "Is a device, not a regular file";
    for (const Case& c :
         {Case{"pipe", {"/NOC"}, "Error: INI file \"KESTRA.INI\": \n" + pipe + "\n"},
          Case{"folder", {"/NOC"}, "Error: List file \"kestra.dat\": Is a directory\n"},
          Case{"", {"/NOC", "/I/dev/zero"}, "Error: INI file \"/dev/zero\": \n" + device + "\n"},
          Case{"", {"/NOC", "/Ipipe"}, "Error: INI file \"pipe\": \n" + pipe + "\n"},
          Case{"", {"/NOC", "/L/dev/null"}, "Error: List file \"/dev/null\": " + device + "\n"},
          Case{"", {"/NOC", "/Lfolder"}, "Error: List file \"folder\": Is a directory\n"}}) {
        SCOPED_TRACE(c.message);
        for (const char* name : {"KESTRA.INI", "kestra.dat", "pipe", "folder"})
            fs::remove_all(dir_ / name);
        ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
        fs::create_directory(dir_ / "folder");
        if (std::string(c.made) == "pipe") {
            ASSERT_EQ(mkfifo((dir_ / "KESTRA.INI").c_str(), 0600), 0);
        }
        if (std::string(c.made) == "folder") fs::create_directory(dir_ / "kestra.dat");
        ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, kBanner + c.message);
        EXPECT_EQ(r.err, kBreakStep);
    }
}

struct FailureCase {
    std::vector<std::string> args;
    std::string message;
    friend std::ostream& operator<<(std::ostream& o, const FailureCase& c) {
        for (const auto& a : c.args) o << a << " ";
        return o;
    }
};

class ProgramFailures : public ProgramTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProgramFailures, PrintTheMessageAndEndWithStatusTwo) {
    write("KESTRA.INI", "[title]\nX\n");
    ProgramRun r = run(GetParam().args);
    EXPECT_EQ(r.status, 2);
    // The configuration is not read after a command-line error, and the
    // exit steps still run.
    EXPECT_EQ(r.out, kBanner + GetParam().message);
    EXPECT_EQ(r.err, kBreakStep);
}

const std::string kNoFile = std::strerror(ENOENT);

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramFailures,
    ::testing::Values(
        FailureCase{{"/X"}, "\"/X\": Command not recognized.\nProgram terminated.\n"},
        FailureCase{{"/NO"}, "\"/NO\": Command not recognized.\nProgram terminated.\n"},
        FailureCase{{"/KMX"}, "\"/KMX\": Command not recognized.\nProgram terminated.\n"},
        FailureCase{{"/ARCHIVE"}, "\"/ARCHIVE\": Command not recognized.\nProgram terminated.\n"},
        FailureCase{{"/MX"}, "\"/MX\": Command not recognized.\nProgram terminated.\n"},
        FailureCase{{"/NOA", "NOE"}, "\"NOE\": Command not recognized.\nProgram terminated.\n"},
        FailureCase{{"/V7"},
                    "\"/V7\": Sorry, that video mode is not supported.\n"
                    "\"/V7\": Command not recognized.\nProgram terminated.\n"},
        FailureCase{{"/R0"}, "Error: \"0\": Invalid aspect ratio.\n"},
        FailureCase{{"/R10001"}, "Error: \"10001\": Invalid aspect ratio.\n"},
        FailureCase{{"/L", "/NOA"}, "Error: List file \"\": " + kNoFile + "\n"},
        FailureCase{{"/Lnone.dat"}, "Error: List file \"none.dat\": " + kNoFile + "\n"},
        FailureCase{{"/Inone.ini"}, "Error: INI file \"none.ini\": \n" + kNoFile + "\n"},
        FailureCase{{"/COM1:9601"},
                    "\"/COM1:9601\": Command not recognized.\nProgram terminated.\n"}));

// With /NOQ nothing typed ends the monitor: it is ended by SIGTERM once its
// screen is up (a refused option would have ended it with status 2 first).
TEST_F(ProgramTest, EveryOptionOfTheTableIsAccepted) {
    write("KESTRA.INI", "[title]\nX\n");
    write("kestra.dat", "");
    write(".keys", "<snap .screen.png>");
    int input = -1;
    pid_t pid = start({"/ARC",   "/A7.5",      "/COM2:9600,E,7,1",
                       "/D60",   "/H14",       "/KM",
                       "/L",     "kestra.dat", "/MSG",
                       "/M2.5",  "/NOE",       "/NOA",
                       "/NOC",   "/NOM",       "/NOQ",
                       "/NOFCS", "/NOGA",      "/PL6",
                       "/R75",   "/SA2000",    "/V12",
                       "/I",     "KESTRA.INI"},
                      input);
    ASSERT_GT(pid, 0);
    bool up = false;
    for (int i = 0; i < 3000 && !up; ++i) {
        up = fs::exists(dir_ / ".screen.png");
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGTERM);
    ProgramRun r = finish(pid, input);
    EXPECT_TRUE(up);
    EXPECT_EQ(r.status, 1000 + SIGTERM) << r.out;
    EXPECT_EQ(r.err, kScreenSteps + kListStep + kBreakStep);
    EXPECT_TRUE(starts_with(r.out, kBanner + "Reading file   'KESTRA.INI' ... 1\n")) << r.out;
}

}  // namespace

namespace {

// An event line of the list data file, dated `days_ago` days back.
std::string event_line_days_ago(int days_ago, int n) {
    std::time_t t = std::time(nullptr) - std::time_t{days_ago} * 86400;
    std::tm gmt{};
    gmtime_r(&t, &gmt);
    char line[128];
    std::snprintf(line, sizeof line,
                  "E %08dCI1 %04d/%02d/%02d 12:00:00.0 34\37000'00\"N 118\37000'00\"W  10.0 3.5 \n",
                  n, gmt.tm_year + 1900, gmt.tm_mon + 1, gmt.tm_mday);
    return line;
}

}  // namespace

TEST_F(ProgramTest, ArchivingAtStartUpMovesPastMonthsOut) {
    std::string data;
    for (int i = 0; i < 80; ++i) data += event_line_days_ago(100, i);  // over 4000 bytes
    data += event_line_days_ago(0, 999);
    write("kestra.dat", data);
    ProgramRun r = run({"/ARC", "/NOC"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nChecking file  'kestra.dat'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nWriting file   '"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" bytes written to "), std::string::npos) << r.out;
    std::string after = slurp(dir_ / "kestra.dat");
    EXPECT_NE(after.find("***ARCHIVE***"), std::string::npos) << after;
    EXPECT_EQ(after.find(event_line_days_ago(100, 0)), std::string::npos);
    EXPECT_NE(after.find(event_line_days_ago(0, 999)), std::string::npos);
    bool archived = false;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("ks", 0) == 0 && name != "kestra.dat") {
            archived = slurp(entry.path()).find(event_line_days_ago(100, 0)) != std::string::npos;
        }
    }
    EXPECT_TRUE(archived);
}

TEST_F(ProgramTest, WithoutArchivingTheDataFileIsLeftAlone) {
    std::string data;
    for (int i = 0; i < 80; ++i) data += event_line_days_ago(100, i);
    write("kestra.dat", data);
    ProgramRun r = run({"/NOC"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Checking file"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(dir_ / "kestra.dat"), data);
}

// Without a display the monitor cannot open its window: the video error on
// standard output, a line naming the cause and the way out on standard
// error, status 7, after the exit steps registered so far.
TEST_F(ProgramTest, NoDisplayEndsWithStatusSevenAndAHint) {
    env_ = {{"KESTRA_HEADLESS", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    ProgramRun r = run({"/NOC"});
    EXPECT_EQ(r.status, 7);
    EXPECT_NE(r.out.find("\nVideo error: incompatible video mode.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("KESTRA_HEADLESS"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("DISPLAY"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("exit step: restore_text_screen\n" + kListStep + kBreakStep),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("exit step: restore_video"), std::string::npos) << r.err;
}

struct DesktopCase {
    const char* name;
    std::string headless;    // KESTRA_HEADLESS ("" unset), relative to the run's folder
    std::string script;      // written to bad.keys
    std::string clock;       // KESTRA_CLOCK ("" unset)
    std::string speed = "";  // KESTRA_CLOCK_SPEED ("" unset)
};
std::ostream& operator<<(std::ostream& o, const DesktopCase& c) {
    return o << c.name;
}

class DesktopRefusals : public ProgramTest, public ::testing::WithParamInterface<DesktopCase> {};

// A key script or a start time that cannot be used ends the program before
// anything starts: not even the banner, status 2.
TEST_P(DesktopRefusals, EndWithStatusTwoBeforeAnythingStarts) {
    const DesktopCase& c = GetParam();
    write("bad.keys", c.script);
    env_ = {{"KESTRA_HEADLESS", c.headless},
            {"KESTRA_CLOCK", c.clock},
            {"KESTRA_CLOCK_SPEED", c.speed}};
    ProgramRun r = run({"/NOC"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("kestra: KESTRA_", 0), 0u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DesktopRefusals,
    ::testing::Values(DesktopCase{"MissingScript", "missing.keys", "", ""},
                      DesktopCase{"UnknownKeyName", "bad.keys", "<Nope>", ""},
                      DesktopCase{"UnclosedName", "bad.keys", "ab<wait", ""},
                      DesktopCase{"ClockNotATime", ".keys", "", "yesterday"},
                      DesktopCase{"ClockNoZone", ".keys", "", "2026-12-30T12:00:00"},
                      DesktopCase{"ClockNoSuchDay", ".keys", "", "2026-02-29T12:00:00Z"},
                      DesktopCase{"ClockHour24", ".keys", "", "2026-12-30T24:00:00Z"},
                      DesktopCase{"SpeedNotANumber", ".keys", "", "2026-12-30T12:00:00Z", "fast"},
                      DesktopCase{"SpeedBelowOne", ".keys", "", "2026-12-30T12:00:00Z", "0.5"},
                      DesktopCase{"SpeedWithoutClock", ".keys", "", "", "600"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
