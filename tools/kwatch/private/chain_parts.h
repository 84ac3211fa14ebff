// kwatch's parts: each program of the chain as a child process, its
// standard output passed on to ours line by line, and its end, asked for or
// by itself.
#pragma once

#include <string>

#include "platform/processes.h"

namespace kestra {

// How long a part has to show that it started (kfeed's line, rxbuffer's).
constexpr int kStartWaitMs = 10000;

// One program of the chain.
struct Part {
    std::string name;
    Child child;
    bool ended = false;
    bool asked_to_end = false;
    int status = 0;
    std::string pending;  // what it wrote that is not a whole line yet

    bool running() const { return child.pid > 0 && !ended; }
};

bool has_ended(Part& p);
// Takes what the part wrote on its standard output: whole lines go on to
// ours, except the first beginning with `wanted`, which is returned in
// `line` (true).  At its end, what is left goes on too.
bool take_output(Part& p, const std::string& wanted, std::string* line);
// Starts the part; false (told) when it could not be started.
bool start_part(Part& p, const ChildLaunch& launch);
// Ends a part that is still running: SIGTERM to its process group, and
// SIGKILL if it has not ended within a few seconds.
void end_part(Part& p);
// A part that ended without being asked to.
bool ended_by_itself(Part& p);
// Tells in one line how the part ended.
void tell_end(const Part& p);
// Runs a part to its end; false when a stop was asked for on the way
// (end_asked: the part is then ended).
bool run_to_end(Part& p);

enum class Wait { kFound, kEnded, kStopped, kTimedOut };
// Waits for the part's line beginning with `wanted`.
Wait wait_for_line(Part& p, const std::string& wanted, std::string& line);

// The chain, ended in the order that loses nothing: kfeed first (what it
// sent whole is on the line), then the monitor once it has taken that, then
// rxbuffer.
void end_chain(Part& feed, Part& monitor, Part& resident);

}  // namespace kestra
