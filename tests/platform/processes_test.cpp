// Programs started and watched by another: their environment, folder and
// output; how each ended, told; a file that cannot be run, refused; each in
// a process group of its own; and ended by the system when the watcher dies.
#include "platform/processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace kestra {
namespace {

using namespace std::chrono_literals;

// Waits for the child's end (a few seconds at most); its wait status.
int end_of(const Child& c) {
    int status = -1;
    for (int i = 0; i < 500 && !child_ended(c.pid, status); ++i) wait_for_children({}, 10);
    return status;
}

std::string output_of(Child& c) {
    std::string text;
    char buffer[256];
    for (int i = 0; i < 500; ++i) {
        const ssize_t n = ::read(c.stdout_fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else
            wait_for_children({c.stdout_fd}, 10);
    }
    ::close(c.stdout_fd);
    return text;
}

TEST(Processes, AChildRunsWithItsEnvironmentFolderAndOutput) {
    ChildLaunch launch;
    launch.program = "/bin/sh";
    launch.argv = {"sh", "-c",
                   "echo \"$KWATCH_TEST_A $HOME\"; pwd; read x || echo no input; "
                   "test \"$(cut -d' ' -f5 /proc/$$/stat)\" -eq $$ && echo own group"};
    launch.env = {"KWATCH_TEST_A=given", "HOME=/nowhere"};
    const std::string folder = std::filesystem::temp_directory_path().string();
    launch.cwd = folder;
    launch.pipe_stdout = true;
    Child c;
    std::string error;
    ASSERT_TRUE(start_child(launch, c, error)) << error;
    EXPECT_EQ(output_of(c), "given /nowhere\n" + folder + "\nno input\nown group\n");
    EXPECT_EQ(describe_end(end_of(c)), "ended with status 0");
}

TEST(Processes, HowAChildEndedIsTold) {
    ChildLaunch launch;
    launch.program = "/bin/sh";
    launch.argv = {"sh", "-c", "exit 3"};
    Child c;
    std::string error;
    ASSERT_TRUE(start_child(launch, c, error)) << error;
    EXPECT_EQ(describe_end(end_of(c)), "ended with status 3");
    launch.argv = {"sh", "-c", "sleep 30"};
    ASSERT_TRUE(start_child(launch, c, error)) << error;
    signal_child(c.pid, SIGKILL);
    EXPECT_EQ(describe_end(end_of(c)), "was ended by signal 9 (Killed)");
}

TEST(Processes, AFileThatCannotBeRunIsRefused) {
    ChildLaunch launch;
    launch.program = "/nonexistent/kfeed";
    Child c;
    std::string error;
    EXPECT_FALSE(start_child(launch, c, error));
    EXPECT_EQ(error, "cannot run /nonexistent/kfeed: No such file or directory");
    launch.program = "/bin/sh";
    launch.cwd = "/nonexistent";
    EXPECT_FALSE(start_child(launch, c, error));
    EXPECT_EQ(error, "cannot run /bin/sh: No such file or directory");
}

#ifdef __linux__
// The watcher is killed: its children are ended with it.
TEST(Processes, ChildrenEndWithTheirWatcher) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t watcher = ::fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
        ChildLaunch launch;
        launch.program = "/bin/sh";
        launch.argv = {"sh", "-c", "sleep 30"};
        Child c;
        std::string error;
        pid_t pid = start_child(launch, c, error) ? c.pid : -1;
        (void)!::write(report[1], &pid, sizeof pid);
        ::pause();
        ::_exit(0);
    }
    pid_t child = -1;
    ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ASSERT_GT(child, 0);
    ::kill(watcher, SIGKILL);
    ::waitpid(watcher, nullptr, 0);
    // Gone, or a zombie that its new parent has not reaped yet.
    auto gone = [&] {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        return text.empty() || (close != std::string::npos && text.substr(close + 2, 1) == "Z");
    };
    for (int i = 0; i < 500 && !gone(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(gone());
    ::close(report[0]);
    ::close(report[1]);
}
#endif

}  // namespace
}  // namespace kestra
