// Programs started and watched by another program (kwatch runs the feed,
// the resident buffer and the monitor): each in a process group of its own,
// so that the terminal's interrupt key reaches only the watcher, which ends
// them in its own order; standard input from /dev/null; ended by the system
// when the watcher itself dies, where the system offers that.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestra {

struct ChildLaunch {
    std::string program;            // the file to run
    std::vector<std::string> argv;  // as the program sees them (argv[0] first)
    std::vector<std::string> env;   // "NAME=value", added to (or replacing in) ours
    std::string cwd;                // empty: ours
    bool pipe_stdout = false;       // its standard output on a pipe to us
    bool quiet_stdout = false;      // its standard output to /dev/null
    // In our process group with our standard input: a program that may ask
    // the user something (a password to install packages).
    bool foreground = false;
};

struct Child {
    pid_t pid = -1;
    int stdout_fd = -1;  // with pipe_stdout: our end, non-blocking
};

// Starts the program.  False with `error` set ("cannot run PROGRAM: the
// system's reason") when it could not be started, also when the file
// could not be executed.
bool start_child(const ChildLaunch& launch, Child& child, std::string& error);

// Waits until a child may have ended, one of `fds` can be read, a signal
// arrived, or `timeout_ms` passed (-1: no limit).
void wait_for_children(const std::vector<int>& fds, int timeout_ms);

// Whether the child has ended; its wait status then.  A child that ended
// is reaped here and can be asked no more.
bool child_ended(pid_t pid, int& status);

// "ended with status 1", "was ended by signal 11 (Segmentation fault)".
std::string describe_end(int status);

// Sends `signal_number` to the child's process group.
void signal_child(pid_t pid, int signal_number);

}  // namespace kestra
