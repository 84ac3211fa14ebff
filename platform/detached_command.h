// Commands run in the background for the user (the alarm's notification
// command): started through /bin/sh -c and never waited for by the caller.
// A thread of each command's own waits for it to end, so that none is left
// a zombie, and tells how it ended.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestra {

// Variables set in a command's environment, on top of the program's own.
using EnvironmentVariables = std::vector<std::pair<std::string, std::string>>;

struct CommandEnd {
    bool started = false;  // false: it could not be started (error holds errno)
    int error = 0;
    int exit_status = -1;  // the status it exited with, or -1
    int signal = 0;        // the signal that ended it, or 0
};
// "" for a command that exited with status 0; otherwise "exited with status
// 3", "ended by signal 9 (Killed)" or "could not be started: <reason>".
std::string describe_command_end(const CommandEnd& end);

// Called once for each command: on the caller's thread when the command
// could not be started, else on the thread that waited for it.
using CommandEnded = std::function<void(const CommandEnd&)>;

// Starts `/bin/sh -c command` in a session of its own, with the variables
// added to the environment, standard input and output on /dev/null,
// standard error the program's, no other open files, every signal at its
// default and none blocked.  Returns at once: the command's process id, or
// 0 when it could not be started.
int start_detached_command(const std::string& command, const EnvironmentVariables& variables,
                           CommandEnded on_end);

}  // namespace kestra
