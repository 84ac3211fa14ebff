// The exit steps and the exit-message list.
//
// Every resource that must be given back at exit (the break handlers, the
// pager port, the quake list, the text screen, ...) registers a step when it
// is acquired.  Every way out of the program, normal or fatal, runs the steps
// registered so far in the reverse order of their registration, each once.
//
// Parts of the program that must end it while the graphics screen is up
// append a text to the exit-message list and then exit; the texts are
// printed on the restored text screen, the last appended first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kestra {

using ExitStep = void (*)();
// A step that gives back what an object holds: it is called with the object.
using ObjectExitStep = void (*)(void* object);

struct ExitState {
    struct Entry {
        const char* name;  // for tests and diagnostics
        ExitStep step;
        ObjectExitStep object_step;
        void* object;
    };
    std::vector<Entry> steps;           // in registration order
    std::vector<std::string> messages;  // in the order appended
    bool trace = false;                 // name each step on standard error as it runs
};

// The exit steps and messages in force.
ExitState& exit_state();

// A stretch of the process with exit steps of its own (a test, or the
// child of a test that ends the program): while it lives, exit_state() is
// a new, empty one, and every way out runs its steps only; at its end the
// steps and messages of before are in force again, and what was left in it
// is dropped, not run.  Scopes nest.
class ExitStepsScope {
  public:
    ExitStepsScope();
    ~ExitStepsScope();
    ExitStepsScope(const ExitStepsScope&) = delete;
    ExitStepsScope& operator=(const ExitStepsScope&) = delete;

  private:
    ExitState own_;
    ExitState* outer_;
};

// When on, each exit step's name is written to standard error ("exit step:
// NAME") as it runs: a developer's aid, and what the program tests read.
void set_exit_step_trace(bool on);

// Registers a step to run at exit.  A null step is ignored.
void register_exit_step(const char* name, ExitStep step);
// The same for an object's step, called with the object.  An object that
// goes away before the program ends forgets its steps first.
void register_exit_step(const char* name, ObjectExitStep step, void* object);
void forget_exit_steps(const void* object);
// Runs the registered steps, last registered first, each once, and then
// prints what is left of the exit-message list.  A step that itself ends the
// program runs the remaining steps from there; no step runs twice.
void run_exit_steps();
// Runs the exit steps and ends the program with `status`, or by the
// termination signal (SIGTERM, SIGHUP) when one has arrived.  Never returns.
[[noreturn]] void exit_program(int status);

// Appends a text to the exit-message list.
void add_exit_message(const std::string& text);
// The texts in the order they are to be printed: the last appended first.
std::vector<std::string> exit_messages_in_print_order();
// Prints the exit-message list to standard output (each text on its own
// line, last appended first) and empties it.  The restoration of the text
// screen calls this; run_exit_steps calls it once more at the very end, so a
// message is printed even when no screen was ever set up.
void print_exit_messages();

}  // namespace kestra
