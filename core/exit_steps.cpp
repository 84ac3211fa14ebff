#include "core/exit_steps.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/signals.h"

namespace kestra {

namespace {

// One per process: the steps in force (the process's own, or a scope's),
// and the handler at std::exit, installed once.
struct ProcessExit {
    ExitState own;
    ExitState* current = &own;
    bool at_exit_installed = false;
    bool in_at_exit = false;  // the steps run from std::exit
};

ProcessExit& process_exit() {
    static ProcessExit p;
    return p;
}

ExitState& state_storage() {
    return *process_exit().current;
}

// Runs at std::exit, so a way out that does not go through exit_program
// still gives back what was acquired.
void run_exit_steps_at_exit() {
    process_exit().in_at_exit = true;
    run_exit_steps();
}

}  // namespace

ExitState& exit_state() {
    return state_storage();
}

ExitStepsScope::ExitStepsScope() : outer_(process_exit().current) {
    process_exit().current = &own_;
}

ExitStepsScope::~ExitStepsScope() {
    process_exit().current = outer_;
}

void set_exit_step_trace(bool on) {
    state_storage().trace = on;
}

namespace {

void add_step(const ExitState::Entry& entry) {
    ProcessExit& p = process_exit();
    if (!p.at_exit_installed) p.at_exit_installed = std::atexit(run_exit_steps_at_exit) == 0;
    state_storage().steps.push_back(entry);
}

}  // namespace

void register_exit_step(const char* name, ExitStep step) {
    if (step) add_step({name ? name : "", step, nullptr, nullptr});
}

void register_exit_step(const char* name, ObjectExitStep step, void* object) {
    if (step) add_step({name ? name : "", nullptr, step, object});
}

void forget_exit_steps(const void* object) {
    std::vector<ExitState::Entry>& steps = state_storage().steps;
    std::erase_if(steps, [object](const ExitState::Entry& e) { return e.object == object; });
}

void run_exit_steps() {
    ExitState& s = state_storage();
    // Each step is taken off the list before it runs, so a step that ends
    // the program (which runs the rest from here again) runs only once.
    while (!s.steps.empty()) {
        ExitState::Entry entry = s.steps.back();
        s.steps.pop_back();
        if (s.trace) std::fprintf(stderr, "exit step: %s\n", entry.name);
        if (entry.step)
            entry.step();
        else
            entry.object_step(entry.object);
    }
    print_exit_messages();
    std::fflush(stdout);
}

void exit_program(int status) {
    run_exit_steps();
    std::fflush(nullptr);
    // Asked to end by SIGTERM or SIGHUP (a blocking read gave up on it, say):
    // the program ends by that signal, as its parent expects.
    if (int signal_number = termination_signal()) end_by_signal(signal_number);
    // Calling std::exit again from inside the handler at std::exit is not
    // allowed; by then everything is given back anyway.
    if (process_exit().in_at_exit) std::_Exit(status);
    std::exit(status);
}

void add_exit_message(const std::string& text) {
    state_storage().messages.push_back(text);
}

std::vector<std::string> exit_messages_in_print_order() {
    const auto& m = state_storage().messages;
    return std::vector<std::string>(m.rbegin(), m.rend());
}

void print_exit_messages() {
    ExitState& s = state_storage();
    for (auto it = s.messages.rbegin(); it != s.messages.rend(); ++it) {
        std::fputs(it->c_str(), stdout);
        std::fputc('\n', stdout);
    }
    s.messages.clear();
    std::fflush(stdout);
}

}  // namespace kestra
