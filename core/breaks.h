// The break table: Ctrl-Break, Ctrl-C and device (critical) errors.
//
// Neither interrupt key ends the program by itself: each is only recorded,
// and the loops that read break_status decide.  A device error comes back
// to the call that met it as an ordinary error and is recorded here too.
#pragma once

#include <cstdint>

#include "platform/signals.h"

namespace kestra {

struct BreakEntry {
    uint8_t interrupt_number;
    uint8_t happened;  // 0 = not yet; FFh for a key, the error code for a device error
};

struct BreakTable {
    // In table order: Ctrl-Break (1Bh), Ctrl-C (23h), critical error (24h).
    BreakEntry entries[3] = {{0x1B, 0}, {0x23, 0}, {0x24, 0}};
    bool installed = false;
};

// The break table in force.
BreakTable& break_table();

// A stretch of the process whose breaks are its own (a test's): while it
// lives the table starts with nothing happened and not in force, and the
// platform's signal notes start empty (SignalNotesScope); at its end its
// handlers are put back if it installed them, and the table and the notes
// of before are back.  The window's break key is the keyboard's
// (KeyboardScope).
class BreakScope {
  public:
    BreakScope();
    ~BreakScope();
    BreakScope(const BreakScope&) = delete;
    BreakScope& operator=(const BreakScope&) = delete;

  private:
    SignalNotesScope notes_;
    BreakTable outer_;
};

// Takes over the interrupt and termination signals.  The caller registers
// restore_break_handlers as an exit step.
void install_break_handlers();
// Puts back the previous handlers when the table is in force.
void restore_break_handlers();

// 0 while no entry has happened; otherwise the last entry in table order
// that has: its interrupt number in the low byte, its happened byte in the
// high byte.
uint16_t break_status();

// When SIGTERM or SIGHUP has arrived: runs the exit steps and ends the
// program by that signal.  Called between start-up steps and on every pass
// of the program's loops; returns when no such signal is pending.
void end_if_terminated();

}  // namespace kestra
