/*
 * Starts, watches and ends child programs, each held in a Part with its process, its unfinished
 * output and its end status. has_ended() collects a child's end, and the waiting functions ask it
 * again and again while take_output() passes the child's lines on to kwatch's own stdout. Waits go
 * in short steps, so that a stop or a deadline is noticed soon. end_chain() ends the feeder before
 * the programs that take its data.
 */
#include "tools/kwatch/private/chain_parts.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/signals.h"

namespace kestra {

namespace {

constexpr int kPartEndWaitMs = 5000;  // SIGTERM, then this long, then SIGKILL
// After kfeed has ended, the monitor takes what is still on the line: the
// framing ends a message at its line end, or after 500 ms of silence.
constexpr int kSettleMs = 1000;

}  // namespace

bool has_ended(Part& p) {
    // Once child_ended() has said yes it is not asked again, so p.status keeps its value. A part
    // without a pid counts as ended.
    if (p.child.pid > 0 && !p.ended && child_ended(p.child.pid, p.status)) p.ended = true;
    return p.ended || p.child.pid <= 0;
}

// Prints whole lines and keeps a partial one in p.pending for the next call. The first line
// beginning with `wanted` is held back and its rest goes to *line: "kfeed: pager on /dev/pts/4"
// gives "/dev/pts/4".
bool take_output(Part& p, const std::string& wanted, std::string* line) {
    if (p.child.stdout_fd < 0) return false;
    char buffer[4096];
    ssize_t n;
    bool closed = false;
    while ((n = ::read(p.child.stdout_fd, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // nothing more now
        }
        p.pending.append(buffer, static_cast<size_t>(n));
    }
    if (n == 0) closed = true;
    bool found = false;
    for (size_t end; (end = p.pending.find('\n')) != std::string::npos;) {
        std::string text = p.pending.substr(0, end);
        p.pending.erase(0, end + 1);
        if (!found && line && !wanted.empty() && text.rfind(wanted, 0) == 0) {
            *line = text.substr(wanted.size());
            found = true;
            continue;
        }
        std::fprintf(stdout, "%s\n", text.c_str());
    }
    if (closed) {
        // After end of file no newline can follow, so the remainder goes out as a line of its own.
        if (!p.pending.empty()) std::fprintf(stdout, "%s\n", p.pending.c_str());
        p.pending.clear();
        ::close(p.child.stdout_fd);
        p.child.stdout_fd = -1;
    }
    std::fflush(stdout);
    return found;
}

bool start_part(Part& p, const ChildLaunch& launch) {
    std::string error;
    if (!start_child(launch, p.child, error)) {
        std::fprintf(stderr, "kwatch: %s\n", error.c_str());
        return false;
    }
    return true;
}

void end_part(Part& p) {
    if (!p.running()) return;
    p.asked_to_end = true;
    signal_child(p.child.pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPartEndWaitMs);
    while (!has_ended(p) && std::chrono::steady_clock::now() < until) {
        wait_for_children({p.child.stdout_fd}, 100);
        // Emptying the pipe lets a part that is blocked writing to it go on and end.
        take_output(p, "", nullptr);
    }
    if (!has_ended(p)) {
        std::fprintf(stderr, "kwatch: %s did not end within %d s: killed\n", p.name.c_str(),
                     kPartEndWaitMs / 1000);
        signal_child(p.child.pid, SIGKILL);
        while (!has_ended(p)) wait_for_children({}, 100);
    }
    take_output(p, "", nullptr);
}

bool ended_by_itself(Part& p) {
    if (p.asked_to_end || !has_ended(p) || p.child.pid <= 0) return false;
    return true;
}

void tell_end(const Part& p) {
    std::fprintf(stderr, "kwatch: %s %s\n", p.name.c_str(), describe_end(p.status).c_str());
}

bool run_to_end(Part& p) {
    while (!has_ended(p)) {
        if (end_asked()) {
            end_part(p);
            return false;
        }
        wait_for_children({p.child.stdout_fd}, 250);
        take_output(p, "", nullptr);
    }
    take_output(p, "", nullptr);
    return true;
}

Wait wait_for_line(Part& p, const std::string& wanted, std::string& line) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
    for (;;) {
        // Output is read before the end and the deadline are tested, so a line already in the pipe
        // wins over both.
        if (take_output(p, wanted, &line)) return Wait::kFound;
        if (has_ended(p)) return Wait::kEnded;
        if (end_asked()) return Wait::kStopped;
        if (std::chrono::steady_clock::now() >= until) return Wait::kTimedOut;
        wait_for_children({p.child.stdout_fd}, 250);
    }
}

void end_chain(Part& feed, Part& monitor, Part& resident) {
    const bool feed_was_running = feed.running();
    end_part(feed);
    if (feed_was_running && monitor.running()) {
        // 1000 ms is longer than the 500 ms of silence that close a message, so the last one can
        // still reach the monitor.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
        while (!has_ended(monitor) && std::chrono::steady_clock::now() < until)
            wait_for_children({}, 100);
    }
    end_part(monitor);
    end_part(resident);
}

}  // namespace kestra
