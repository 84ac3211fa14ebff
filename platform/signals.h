// The terminal's interrupt and termination signals.
//
// The interrupt key (SIGINT, and the window's Ctrl-C and Ctrl-Break keys)
// never ends the program: it is only noted, and the break table reads the
// note.  SIGTERM and SIGHUP ask the program to end: the handler only notes
// the signal, and the program's own loops end it through its exit steps, so
// nothing is left half-written.  Every handler does nothing but store one
// lock-free value.
#pragma once

#include <cstdint>

namespace kestra {

enum class InterruptKey : uint8_t { ctrl_break = 0, ctrl_c = 1 };

// Installs the handlers for SIGINT, SIGTERM and SIGHUP, keeping the previous
// ones; a SIGHUP that is ignored already (as under nohup) stays ignored.
// A blocking call interrupted by SIGINT restarts (the monitor goes on),
// unless `interrupt_restarts` is false (a tool that ends on it: a write
// blocked on a full line returns).  False when the system refused one
// (those installed stay).
bool install_signal_handlers(bool interrupt_restarts = true);
// Puts the previous handlers back; does nothing when none are installed.
void restore_signal_handlers();
bool signal_handlers_installed();

// Notes an interrupt key; safe inside a signal handler and from any thread.
void note_interrupt_key(InterruptKey key);
// Whether the key was noted since start.
bool interrupt_key_noted(InterruptKey key);
// Notes a device error with its code (1-255); safe from any thread.
void note_device_error(uint8_t code);
// The last device error code noted, 0 for none.
uint8_t device_error_noted();

// The termination signal received (SIGTERM or SIGHUP), 0 for none.
int termination_signal();
// Whether the interrupt key or a termination signal was noted: the end a
// tool's loop waits for.
bool end_asked();
// Notes a termination request as the handler does (for tests).
void note_termination_signal(int signal_number);
// Ends the process with the default action of `signal_number` (so the
// parent sees how it ended); falls back to exit status 128 + the number.
[[noreturn]] void end_by_signal(int signal_number);

// A stretch of the process with signal notes of its own (a test's): while
// it lives nothing noted before counts (the interrupt keys, the device
// error, the termination signal); at its end what it noted is dropped and
// the notes of before are back.  The handlers are left as they are.
class SignalNotesScope {
  public:
    SignalNotesScope();
    ~SignalNotesScope();
    SignalNotesScope(const SignalNotesScope&) = delete;
    SignalNotesScope& operator=(const SignalNotesScope&) = delete;

  private:
    uint8_t keys_[2];
    uint8_t device_error_;
    int termination_;
};

}  // namespace kestra
