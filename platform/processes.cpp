/*
 * Starts child programs, waits until one ends or has output, and signals them. start_child forks
 * and learns through a close-on-exec pipe whether the exec worked, so a program that cannot be run
 * is an error there and not a child that ends at once. SIGCHLD puts a byte into the g_wake pipe,
 * which wait_for_children polls next to the caller's descriptors. That byte does not say which
 * child ended, so child_ended has to be asked for each pid after a wait; it also reaps the child.
 */
#include "platform/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>

#include "platform/environment.h"

namespace kestra {

namespace {

// A byte is written here whenever a child ends, so that a wait in poll()
// wakes for it (the handler does nothing else).
int g_wake[2] = {-1, -1};

// Runs at any point of the program, so it uses only write(), which is allowed in a signal handler,
// and restores errno for the code it interrupted. If the non-blocking pipe is full the byte is
// dropped, which loses nothing, as a wake is already pending.
extern "C" void on_child_end(int) {
    const int saved = errno;
    const char byte = 0;
    if (g_wake[1] >= 0) (void)!::write(g_wake[1], &byte, 1);
    errno = saved;
}

bool set_flags(int fd, bool non_blocking) {
    const int fdf = ::fcntl(fd, F_GETFD);
    if (fdf < 0 || ::fcntl(fd, F_SETFD, fdf | FD_CLOEXEC) != 0) return false;
    if (!non_blocking) return true;
    const int fl = ::fcntl(fd, F_GETFL);
    return fl >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
}

bool watch_child_ends(std::string& error) {
    if (g_wake[0] >= 0) return true;
    if (::pipe(g_wake) != 0 || !set_flags(g_wake[0], true) || !set_flags(g_wake[1], true)) {
        error = std::string("cannot watch the programs: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = on_child_end;
    sigemptyset(&action.sa_mask);
    // SA_NOCLDSTOP keeps a child that is merely stopped from causing a wake; SA_RESTART lets
    // interrupted calls such as a blocking read carry on.
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    if (::sigaction(SIGCHLD, &action, nullptr) != 0) {
        error = std::string("cannot watch the programs: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// The pointers refer into `texts`, which must outlive the result and stay unchanged; exec needs
// the closing null.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void run_in_child(const ChildLaunch& launch, char* const* argv, char* const* envp,
                               int report_fd, int out_fd, pid_t parent) {
    if (!launch.foreground) ::setpgid(0, 0);
#ifdef __linux__
    // Ended with the watcher, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, its death signal would never come, so the
    // changed parent pid is checked afterwards.
    if (::getppid() != parent) ::_exit(127);
#else
    (void)parent;
#endif
    // A signal mask and ignored signals survive exec, so the new program would otherwise inherit
    // them.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
    int err = 0;
    if (!launch.foreground) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0) err = errno;
    }
    if (!err && launch.quiet_stdout) {
        const int null_out = ::open("/dev/null", O_WRONLY);
        if (null_out < 0 || ::dup2(null_out, 1) < 0) err = errno;
    }
    // Comes after the quiet_stdout step, so the pipe wins when both are asked for.
    if (!err && out_fd >= 0 && ::dup2(out_fd, 1) < 0) err = errno;
    if (!err && !launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) err = errno;
    if (!err) {
        ::execve(launch.program.c_str(), argv, envp);
        err = errno;
    }
    (void)!::write(report_fd, &err, sizeof err);
    ::_exit(127);
}

}  // namespace

bool start_child(const ChildLaunch& launch, Child& child, std::string& error) {
    child = Child{};
    if (!watch_child_ends(error)) return false;
    int report[2] = {-1, -1};
    int out[2] = {-1, -1};
    auto close_all = [&] {
        for (int fd : {report[0], report[1], out[0], out[1]})
            if (fd >= 0) ::close(fd);
    };
    if (::pipe(report) != 0 || !set_flags(report[0], false) || !set_flags(report[1], false) ||
        (launch.pipe_stdout && (::pipe(out) != 0 || !set_flags(out[0], true)))) {
        error = "cannot run " + launch.program + ": " + std::strerror(errno);
        close_all();
        return false;
    }
    // All strings and pointer arrays are built before the fork, because allocating memory in the
    // child is not safe if another thread held the allocator's lock.
    std::vector<std::string> args = launch.argv;
    if (args.empty()) args.push_back(launch.program);
    std::vector<std::string> env = environment_with(launch.env);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = "cannot run " + launch.program + ": " + std::strerror(errno);
        close_all();
        return false;
    }
    if (pid == 0) run_in_child(launch, argv.data(), envp.data(), report[1], out[1], parent);
    if (!launch.foreground) ::setpgid(pid, pid);  // also here, before we may signal it
    ::close(report[1]);
    // The parent must drop its own write end, or the read below would never see the end of the
    // pipe.
    report[1] = -1;
    if (out[1] >= 0) ::close(out[1]);
    out[1] = -1;
    int err = 0;
    ssize_t n;
    // Blocks until the exec is decided: success closes the child's write end and gives 0 bytes,
    // failure delivers the child's errno as one whole int.
    do n = ::read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    report[0] = -1;
    if (n == static_cast<ssize_t>(sizeof err)) {
        // The child is exiting after its report, so it is reaped here and the caller gets no pid.
        int status = 0;
        ::waitpid(pid, &status, 0);
        error = "cannot run " + launch.program + ": " + std::strerror(err);
        close_all();
        return false;
    }
    child.pid = pid;
    child.stdout_fd = out[0];
    return true;
}

// Returns on a child's end, on input or hang-up on a descriptor, or after timeout_ms (negative
// waits without limit). Negative descriptors are skipped, so a child without a pipe can be passed
// as it is.
void wait_for_children(const std::vector<int>& fds, int timeout_ms) {
    std::vector<pollfd> p;
    if (g_wake[0] >= 0) p.push_back({g_wake[0], POLLIN, 0});
    for (int fd : fds)
        if (fd >= 0) p.push_back({fd, POLLIN, 0});
    ::poll(p.data(), p.size(), timeout_ms);
    char drain[64];
    // Emptied after the poll, so a child that ends later leaves a fresh byte and the next wait
    // returns at once.
    if (g_wake[0] >= 0)
        while (::read(g_wake[0], drain, sizeof drain) > 0) {
        }
}

bool child_ended(pid_t pid, int& status) {
    // waitpid would take 0 or a negative pid as a request for a whole set of children and could
    // reap a different one.
    if (pid <= 0) return false;
    pid_t r;
    do r = ::waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    // True comes once per child: the pid is then free for reuse and must not be signalled again.
    return r == pid;
}

std::string describe_end(int status) {
    if (WIFEXITED(status)) return "ended with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int s = WTERMSIG(status);
        const char* name = ::strsignal(s);
        return "was ended by signal " + std::to_string(s) +
               (name ? std::string(" (") + name + ")" : "");
    }
    return "ended (wait status " + std::to_string(status) + ")";
}

void signal_child(pid_t pid, int signal_number) {
    // kill() with 0 would reach our own process group, and with -1 nearly every process we may
    // signal.
    if (pid <= 0) return;
    // A child in our own group (foreground) is signalled alone.
    if (::getpgid(pid) != pid || ::kill(-pid, signal_number) != 0) ::kill(pid, signal_number);
}

}  // namespace kestra
