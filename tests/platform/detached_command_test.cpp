// Background commands: the variables reach the command as they are, the
// caller never waits, a command's end is reported (and it is reaped), and
// the command starts clean: no open files of the program, no ignored or
// blocked signals, a session of its own.
#include "platform/detached_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

namespace kestra {
namespace {

namespace fs = std::filesystem;

// Collects the one report of a command's end.
struct EndReport {
    std::promise<CommandEnd> promise;
    std::future<CommandEnd> future = promise.get_future();
    CommandEnded callback() {
        return [this](const CommandEnd& e) { promise.set_value(e); };
    }
    // A guard against a hang, not a measure of speed.
    bool arrived() {
        return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    }
};

class DetachedCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestra_detached_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string read(const char* name) {
        std::ifstream f(dir_ / name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string path(const char* name) { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(DetachedCommand, PassesTheVariablesAsTheyAre) {
    setenv("KESTRA_PLACE", "an older value", 1);
    setenv("KESTRA_TEST_KEPT", "kept", 1);
    const EnvironmentVariables vars = {
        {"KESTRA_PLACE", "5 km N of \"Tr'ona\"; $(touch " + path("ran") + ") `x` & |"},
        {"KESTRA_EMPTY", ""},
    };
    EndReport report;
    const int pid = start_detached_command(
        "printf '%s|%s|%s|%s\\n' \"$KESTRA_PLACE\" \"${KESTRA_EMPTY-unset}\" "
        "\"$KESTRA_TEST_KEPT\" \"$(env | grep -c '^KESTRA_PLACE=')\" > " +
            path("out"),
        vars, report.callback());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(report.arrived());
    const CommandEnd end = report.future.get();
    EXPECT_TRUE(end.started);
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_EQ(describe_command_end(end), "");
    EXPECT_EQ(read("out"), vars[0].second + "||kept|1\n");
    EXPECT_FALSE(fs::exists(dir_ / "ran"));
    unsetenv("KESTRA_PLACE");
    unsetenv("KESTRA_TEST_KEPT");
}

TEST_F(DetachedCommand, ReturnsWhileTheCommandRunsAndReportsItsEnd) {
    EndReport report;
    const int pid = start_detached_command("sleep 60", {}, report.callback());
    ASSERT_GT(pid, 0);
    // Back here with the command still sleeping: the caller did not wait.
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_EQ(report.future.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // Its own session: its process group is its id.
    EXPECT_EQ(::getpgid(pid), pid);
    ASSERT_EQ(::kill(-pid, SIGTERM), 0);
    ASSERT_TRUE(report.arrived());
    const CommandEnd end = report.future.get();
    EXPECT_EQ(end.signal, SIGTERM);
    EXPECT_EQ(describe_command_end(end), "ended by signal 15 (Terminated)");
    // Reaped: no zombie left behind.
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(DetachedCommand, AFailingCommandIsReported) {
    EndReport report;
    ASSERT_GT(start_detached_command("exit 3", {}, report.callback()), 0);
    ASSERT_TRUE(report.arrived());
    EXPECT_EQ(describe_command_end(report.future.get()), "exited with status 3");

    EndReport missing;
    ASSERT_GT(start_detached_command("/nonexistent/kestra-notify", {}, missing.callback()), 0);
    ASSERT_TRUE(missing.arrived());
    EXPECT_EQ(missing.future.get().exit_status, 127);
}

TEST_F(DetachedCommand, StartsWithoutTheProgramsFilesAndSignalSettings) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);  // inherited by a plain fork and exec
    struct sigaction ignore {
    }, old_action{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &ignore, &old_action);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &block, &old_mask);

    EndReport report;
    const int pid = start_detached_command(
        // The signal masks are read by the shell's last program from its
        // own status after an exec, never from the shell's while it starts
        // a child (a shell blocks every signal around a fork).
        "exec > " + path("out") +
            "; ls /proc/$$/fd; read -r line; echo $?; exec grep -E '^Sig(Blk|Ign)' "
            "/proc/self/status",
        {}, report.callback());
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGUSR1, &old_action, nullptr);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(report.arrived());
    std::istringstream out(read("out"));
    std::string fd_list, line;
    for (int i = 0; i < 3 && std::getline(out, line); ++i) fd_list += line + " ";
    EXPECT_EQ(fd_list, "0 1 2 ");
    ASSERT_TRUE(std::getline(out, line));
    EXPECT_EQ(line, "1");  // standard input: at its end at once
    unsigned long long blocked = ~0ull, ignored = ~0ull;
    ASSERT_TRUE(std::getline(out, line));
    EXPECT_EQ(std::sscanf(line.c_str(), "SigBlk: %llx", &blocked), 1) << line;
    ASSERT_TRUE(std::getline(out, line));
    EXPECT_EQ(std::sscanf(line.c_str(), "SigIgn: %llx", &ignored), 1) << line;
    EXPECT_EQ(blocked, 0u);
    // The C library's own two signals (32 and 33) come ignored from its
    // spawn; every program it starts sets them up again itself.
    EXPECT_EQ(ignored & ~((1ull << 31) | (1ull << 32)), 0u);
}

}  // namespace
}  // namespace kestra
