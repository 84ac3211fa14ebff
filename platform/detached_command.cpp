/*
 * Spawns a shell command and reports its end through a callback without holding up the caller.
 * start_detached_command builds the environment and the spawn settings, calls posix_spawn, then
 * gives the process id to a detached thread that blocks in waitpid and passes the decoded status
 * on. When that thread cannot be made, the id goes into a mutex-guarded list shared by the whole
 * process, which the next start goes through before it spawns anything.
 */
#include "platform/detached_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/environment.h"

namespace kestra {

namespace {

// The program's environment with the variables set.
std::vector<std::string> command_environment(const EnvironmentVariables& variables) {
    std::vector<std::string> extra;
    for (const auto& [name, value] : variables) extra.push_back(name + "=" + value);
    return environment_with(extra);
}

// Decodes a waitpid status. A command ends by exit or by signal, so the other field keeps its
// default: exit 3 gives exit_status 3 and signal 0, SIGKILL gives exit_status -1 and signal 9.
CommandEnd ended_with(int status) {
    CommandEnd end;
    end.started = true;
    if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

// Commands whose waiting thread could not be made (the thread limit
// reached): reaped without waiting at the next start.  One list for the
// process, as its children are.
std::mutex g_unwatched_mutex;
std::vector<pid_t> g_unwatched;

void reap_unwatched() {
    std::lock_guard<std::mutex> lock(g_unwatched_mutex);
    std::erase_if(g_unwatched, [](pid_t pid) {
        // WNOHANG makes waitpid return 0 for a command still running, which keeps its place in the
        // list. ECHILD means there is no such child left to reap, so the entry is dropped too.
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// posix_spawn's settings for a detached command; each member is released
// by the destructor.
struct SpawnSettings {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int error = 0;

    SpawnSettings() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // Each step runs only if the ones before it succeeded, so error holds the first failure.
        // Descriptor 2 has no action and is inherited.
        error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!error) error = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        sigset_t all, none;
        sigfillset(&all);
        // The system does not let the action of SIGKILL or SIGSTOP be changed, so they are left
        // out of the set.
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        sigemptyset(&none);
        if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);
        if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
        // posix_spawn ignores the two signal sets unless their flags are given here.
        if (!error) {
            error = posix_spawnattr_setflags(
                &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
        }
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

}  // namespace

std::string describe_command_end(const CommandEnd& end) {
    if (!end.started) return std::string("could not be started: ") + std::strerror(end.error);
    // Tested before the exit status, which is -1 for a command ended by a signal and would read as
    // an exit.
    if (end.signal != 0) {
        const char* name = strsignal(end.signal);
        return "ended by signal " + std::to_string(end.signal) +
               (name ? " (" + std::string(name) + ")" : "");
    }
    if (end.exit_status == 0) return std::string();
    return "exited with status " + std::to_string(end.exit_status);
}

int start_detached_command(const std::string& command, const EnvironmentVariables& variables,
                           CommandEnded on_end) {
    reap_unwatched();
    std::vector<std::string> env = command_environment(variables);
    std::vector<char*> envp;
    // envp points into the strings of env, so env must stay unchanged until posix_spawn returns.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string shell = "/bin/sh", dash_c = "-c", text = command;
    char* argv[] = {shell.data(), dash_c.data(), text.data(), nullptr};

    SpawnSettings settings;
    pid_t pid = 0;
    int error = settings.error;
    if (!error)
        error = posix_spawn(&pid, shell.c_str(), &settings.actions, &settings.attributes, argv,
                            envp.data());
    if (error) {
        CommandEnd end;
        end.error = error;
        if (on_end) on_end(end);
        return 0;
    }
    try {
        std::thread([pid, on_end = std::move(on_end)] {
            int status = 0;
            pid_t r;
            // A signal handled on this thread can interrupt the wait, which is then taken up
            // again.
            do {
                r = ::waitpid(pid, &status, 0);
            } while (r < 0 && errno == EINTR);
            if (r == pid && on_end) on_end(ended_with(status));
        }).detach();
    } catch (const std::system_error&) {
        // The command is already running here, so its id is still returned.
        std::lock_guard<std::mutex> lock(g_unwatched_mutex);
        g_unwatched.push_back(pid);
    }
    return static_cast<int>(pid);
}

}  // namespace kestra
