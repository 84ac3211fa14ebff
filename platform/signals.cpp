/*
 * Turns signals into notes that the program looks at when it chooses. The handler only stores into
 * the atomics of one process-wide record; interrupt keys, device errors and termination requests
 * found by other means go into the same record through the note functions. Notes stay set until a
 * SignalNotesScope takes them. end_by_signal finally ends the process with the signal's default
 * action.
 */
#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace kestra {

namespace {

// A handler may interrupt code at any point, so an atomic built on a lock could deadlock there.
static_assert(std::atomic<uint8_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// The position here is also the index into previous and installed.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// One per process: the signal handlers write the flags, and only a process
// has handlers to install and put back.
struct SignalState {
    std::atomic<uint8_t> keys[2];
    std::atomic<uint8_t> device_error{0};
    std::atomic<int> termination{0};
    struct sigaction previous[3];
    bool installed[3] = {false, false, false};
};
SignalState g_signals;

extern "C" void on_signal(int signal_number) {
    if (signal_number == SIGINT) {
        g_signals.keys[static_cast<int>(InterruptKey::ctrl_c)].store(0xFF,
                                                                     std::memory_order_relaxed);
    } else {
        int expected = 0;
        // Only the first termination signal is kept: SIGHUP after SIGTERM leaves SIGTERM noted.
        g_signals.termination.compare_exchange_strong(expected, signal_number);
    }
}

}  // namespace

bool install_signal_handlers(bool interrupt_restarts) {
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        // A repeated call skips what is installed; otherwise previous would be overwritten with
        // on_signal and the original action lost.
        if (g_signals.installed[i]) continue;
        // Started under nohup, the hang-up stays ignored.
        struct sigaction current {};
        if (kSignals[i] == SIGHUP && sigaction(SIGHUP, nullptr, &current) == 0 &&
            current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART for the termination signals: a blocking read gives
        // up, so the program can end.  The interrupt key restarts it, unless
        // it ends the program too.
        action.sa_flags = kSignals[i] == SIGINT && interrupt_restarts ? SA_RESTART : 0;
        if (sigaction(kSignals[i], &action, &g_signals.previous[i]) == 0) {
            g_signals.installed[i] = true;
        } else {
            // The loop goes on, so the other signals may be installed even when the result is
            // false.
            ok = false;
        }
    }
    return ok;
}

void restore_signal_handlers() {
    for (int i = 0; i < 3; ++i) {
        if (!g_signals.installed[i]) continue;
        sigaction(kSignals[i], &g_signals.previous[i], nullptr);
        g_signals.installed[i] = false;
    }
}

bool signal_handlers_installed() {
    return g_signals.installed[0] || g_signals.installed[1] || g_signals.installed[2];
}

void note_interrupt_key(InterruptKey key) {
    g_signals.keys[static_cast<int>(key)].store(0xFF, std::memory_order_relaxed);
}

bool interrupt_key_noted(InterruptKey key) {
    return g_signals.keys[static_cast<int>(key)].load(std::memory_order_relaxed) != 0;
}

void note_device_error(uint8_t code) {
    // Zero means no error and cannot erase a noted code; a later nonzero code replaces an earlier
    // one.
    if (code != 0) g_signals.device_error.store(code, std::memory_order_relaxed);
}

uint8_t device_error_noted() {
    return g_signals.device_error.load(std::memory_order_relaxed);
}

int termination_signal() {
    return g_signals.termination.load();
}

void note_termination_signal(int signal_number) {
    int expected = 0;
    g_signals.termination.compare_exchange_strong(expected, signal_number);
}

// Does not return. The default action is put back and the signal unblocked, since a blocked one
// would stay pending after raise(). If the process survives that, it exits with 128 plus the
// number, 143 for SIGTERM (15).
void end_by_signal(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

bool end_asked() {
    return interrupt_key_noted(InterruptKey::ctrl_c) || termination_signal() != 0;
}

// Takes the current notes and leaves zeros, so code inside the scope starts with nothing noted.
SignalNotesScope::SignalNotesScope()
    : keys_{g_signals.keys[0].exchange(0), g_signals.keys[1].exchange(0)},
      device_error_(g_signals.device_error.exchange(0)),
      termination_(g_signals.termination.exchange(0)) {}

// The notes taken at the start replace whatever was noted inside the scope.
SignalNotesScope::~SignalNotesScope() {
    g_signals.keys[0].store(keys_[0]);
    g_signals.keys[1].store(keys_[1]);
    g_signals.device_error.store(device_error_);
    g_signals.termination.store(termination_);
}

}  // namespace kestra
