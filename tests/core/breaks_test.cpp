/*
 * Checks how break keys, device errors and termination signals are recorded and later acted on.
 * Tests feed events in by note functions, the window's keyboard sink or real raised signals, then
 * read the result through break_status and termination_signal. Handlers are installed and restored
 * around the process-wide signal dispositions, so tests that change SIGHUP save it and put it
 * back. Paths that end the process run inside death tests, where a child process takes the signal.
 */
#include "core/breaks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ostream>

#include "core/exit_steps.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

namespace kestra {
namespace {

// googletest builds a new fixture for each test, so both scopes open before the body and close
// after it, breaks_ first because it is declared last.
class BreaksTest : public ::testing::Test {
  protected:
    KeyboardScope keyboard_;
    BreakScope breaks_;
};

TEST_F(BreaksTest, TableOrderAndNumbers) {
    const BreakTable& t = break_table();
    EXPECT_EQ(t.entries[0].interrupt_number, 0x1B);
    EXPECT_EQ(t.entries[1].interrupt_number, 0x23);
    EXPECT_EQ(t.entries[2].interrupt_number, 0x24);
    EXPECT_FALSE(t.installed);
    EXPECT_EQ(break_status(), 0);
}

// The expected word holds the entry's interrupt number in the low byte. The high byte is 0xFF for
// a break key and the error code for a device error, so error 0x02 on entry 0x24 gives 0x0224.
struct StatusCase {
    bool ctrl_break;
    bool ctrl_c;
    uint8_t device_error;
    uint16_t expected;
    friend std::ostream& operator<<(std::ostream& o, const StatusCase& c) {
        return o << std::hex << c.expected;
    }
};

class BreakStatusTable : public BreaksTest, public ::testing::WithParamInterface<StatusCase> {};

// Table position decides, not time of arrival: with both keys noted, 0x23 wins over 0x1B because
// its entry stands later, and a device error wins over both.
TEST_P(BreakStatusTable, LastEntryThatHappenedInTableOrder) {
    const StatusCase& c = GetParam();
    if (c.ctrl_break) note_interrupt_key(InterruptKey::ctrl_break);
    if (c.ctrl_c) note_interrupt_key(InterruptKey::ctrl_c);
    if (c.device_error) note_device_error(c.device_error);
    EXPECT_EQ(break_status(), c.expected);
    // It stays until the program ends.
    EXPECT_EQ(break_status(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BreakStatusTable,
                         ::testing::Values(StatusCase{false, false, 0, 0x0000},
                                           StatusCase{true, false, 0, 0xFF1B},
                                           StatusCase{false, true, 0, 0xFF23},
                                           StatusCase{true, true, 0, 0xFF23},
                                           StatusCase{false, false, 0x02, 0x0224},
                                           StatusCase{true, true, 0x0C, 0x0C24}));

TEST_F(BreaksTest, InterruptSignalIsRecordedAndDoesNotEndTheProgram) {
    install_break_handlers();
    EXPECT_TRUE(break_table().installed);
    // raise returns only after the handler has run, so the status can be read on the next line.
    // Under the default action SIGINT would end the test program here.
    std::raise(SIGINT);
    EXPECT_EQ(break_status(), 0xFF23);
    EXPECT_EQ(termination_signal(), 0);
    end_if_terminated();  // nothing to end
}

TEST_F(BreaksTest, WindowBreakKeyIsRecorded) {
    // The window's break key gives the same status as SIGINT, and it must not also turn up as an
    // ordinary key in the queue.
    keyboard_sink().break_key();
    EXPECT_EQ(break_status(), 0xFF23);
    EXPECT_FALSE(keys_queued());
}

void custom_handler(int) {}

TEST_F(BreaksTest, RestorePutsThePreviousHandlersBack) {
    struct sigaction custom {};
    custom.sa_handler = custom_handler;
    sigemptyset(&custom.sa_mask);
    struct sigaction saved {};
    // The disposition found here is kept in saved, so the last sigaction on SIGHUP can give the
    // test program back what it started with.
    ASSERT_EQ(sigaction(SIGHUP, &custom, &saved), 0);
    install_break_handlers();
    struct sigaction now {};
    // A null new action makes sigaction a pure query.
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_NE(now.sa_handler, custom_handler);
    restore_break_handlers();
    EXPECT_FALSE(break_table().installed);
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, custom_handler);
    sigaction(SIGHUP, &saved, nullptr);
    // Restoring again does nothing.
    restore_break_handlers();
}

// Started under nohup the hang-up is ignored already; it stays ignored
// and is no reason to end.
TEST_F(BreaksTest, HangUpIgnoredBeforeStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &saved), 0);
    install_break_handlers();
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::raise(SIGHUP);
    EXPECT_EQ(termination_signal(), 0);
    // The other signals are taken over as always.
    std::raise(SIGINT);
    EXPECT_EQ(break_status(), 0xFF23);
    restore_break_handlers();
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGHUP, &saved, nullptr);
}

// The traces go to stderr because that is the stream a death test captures and matches.
void trace_a() {
    std::fputs("ran a\n", stderr);
}
void trace_b() {
    std::fputs("ran b\n", stderr);
}

class TerminationDeathTest : public ::testing::TestWithParam<int> {};

// Steps run in reverse order of registration, hence b before a. The restore step is registered
// first and so runs last, which puts SIG_DFL back before the process ends by the signal. If
// end_if_terminated returned, exit(0) would fail the KilledBySignal check.
TEST_P(TerminationDeathTest, EndsThroughTheExitStepsByTheSignal) {
    int signal_number = GetParam();
    EXPECT_EXIT(
        {
            ExitStepsScope steps;
            BreakScope breaks;
            std::signal(signal_number, SIG_DFL);  // even when the tests run under nohup
            install_break_handlers();
            register_exit_step("restore_break_handlers", restore_break_handlers);
            register_exit_step("a", trace_a);
            register_exit_step("b", trace_b);
            std::raise(signal_number);
            // The handler only noted it; the program goes on to its next check.
            std::fputs("still running\n", stderr);
            end_if_terminated();
            std::fputs("not reached\n", stderr);
            std::exit(0);
        },
        ::testing::KilledBySignal(signal_number), "^still running\nran b\nran a\n$");
}

// The signal is only noted here, not raised, yet exit_program(1) runs the steps and ends by
// SIGTERM instead of with code 1.
TEST(ExitAfterTerminationDeathTest, AnyExitEndsByTheSignalOnceOneArrived) {
    EXPECT_EXIT(
        {
            ExitStepsScope steps;
            BreakScope breaks;
            register_exit_step("a", trace_a);
            note_termination_signal(SIGTERM);
            exit_program(1);
        },
        ::testing::KilledBySignal(SIGTERM), "^ran a\n$");
}

// SIGINT is not in this list because it counts as a break key and leaves the program running.
INSTANTIATE_TEST_SUITE_P(Signals, TerminationDeathTest, ::testing::Values(SIGTERM, SIGHUP));

}  // namespace
}  // namespace kestra
