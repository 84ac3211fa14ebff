#include "core/breaks.h"

#include "core/exit_steps.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

namespace kestra {

namespace {

BreakTable g_table;

// Copies what the platform noted (in signal handlers or other threads) into
// the table; each note is one byte and only ever set.
void collect_notes() {
    if (interrupt_key_noted(InterruptKey::ctrl_break)) g_table.entries[0].happened = 0xFF;
    if (interrupt_key_noted(InterruptKey::ctrl_c)) g_table.entries[1].happened = 0xFF;
    // The window's keyboard records Ctrl-C and Ctrl-Break alike as one break.
    if (break_recorded()) g_table.entries[1].happened = 0xFF;
    if (uint8_t code = device_error_noted()) g_table.entries[2].happened = code;
}

}  // namespace

BreakTable& break_table() {
    return g_table;
}

BreakScope::BreakScope() : outer_(g_table) {
    g_table = BreakTable{};
}

BreakScope::~BreakScope() {
    restore_break_handlers();
    g_table = outer_;
}

void install_break_handlers() {
    install_signal_handlers();
    g_table.installed = true;
}

void restore_break_handlers() {
    if (!g_table.installed) return;
    restore_signal_handlers();
    g_table.installed = false;
}

uint16_t break_status() {
    collect_notes();
    uint16_t status = 0;
    for (const BreakEntry& e : g_table.entries) {
        if (e.happened != 0) status = static_cast<uint16_t>((e.happened << 8) | e.interrupt_number);
    }
    return status;
}

void end_if_terminated() {
    int signal_number = termination_signal();
    if (signal_number == 0) return;
    run_exit_steps();
    end_by_signal(signal_number);
}

}  // namespace kestra
