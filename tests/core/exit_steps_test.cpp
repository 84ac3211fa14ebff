/*
 * Checks that registered exit steps run once, in reverse order, and that exit messages are printed
 * after them, last added first. The steps append to a shared string or write to a stream, so the
 * order of their traces is the order in which they ran. Tests that end the process run as death
 * tests, where the exit status and the standard error text are matched.
 */
#include "core/exit_steps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestra {
namespace {

// Holds one letter for each step run, so it shows both order and repeats. It outlives a single
// test, so SetUp has to empty it.
std::string g_ran;

void step_a() {
    g_ran += "a";
}
void step_b() {
    g_ran += "b";
}
void step_c() {
    g_ran += "c";
}

class ExitStepsTest : public ::testing::Test {
  protected:
    void SetUp() override { g_ran.clear(); }
    ExitStepsScope steps_;
};

TEST_F(ExitStepsTest, RunInReverseOrderOfRegistration) {
    register_exit_step("a", step_a);
    register_exit_step("b", step_b);
    register_exit_step("c", step_c);
    run_exit_steps();
    EXPECT_EQ(g_ran, "cba");
    // Each step runs once: a second run has nothing left.
    run_exit_steps();
    EXPECT_EQ(g_ran, "cba");
    EXPECT_TRUE(exit_state().steps.empty());
}

TEST_F(ExitStepsTest, OnlyStepsRegisteredSoFarRun) {
    register_exit_step("a", step_a);
    // A null function must not disturb the run: the result is still just "a".
    register_exit_step("null", nullptr);
    run_exit_steps();
    EXPECT_EQ(g_ran, "a");
}

TEST_F(ExitStepsTest, MessagesArePrintedLastAppendedFirst) {
    add_exit_message("first");
    add_exit_message("second");
    add_exit_message("third");
    EXPECT_EQ(exit_messages_in_print_order(),
              (std::vector<std::string>{"third", "second", "first"}));
    ::testing::internal::CaptureStdout();
    // Printing also empties the list, so the check below finds no message left.
    print_exit_messages();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "third\nsecond\nfirst\n");
    EXPECT_TRUE(exit_messages_in_print_order().empty());
}

void say_a() {
    std::fputs("step a\n", stdout);
}
void say_b() {
    std::fputs("step b\n", stdout);
}

// With no text screen to restore, the exit messages come after every step.
TEST_F(ExitStepsTest, MessagesArePrintedAfterTheSteps) {
    // Messages are added between the registrations, yet the output has both steps first, so the
    // order of the calls across the two lists does not matter.
    register_exit_step("a", say_a);
    add_exit_message("first");
    register_exit_step("b", say_b);
    add_exit_message("error: invalid map view parameters: program terminated.");
    ::testing::internal::CaptureStdout();
    run_exit_steps();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "step b\nstep a\nerror: invalid map view parameters: program terminated.\nfirst\n");
}

void trace_a() {
    std::fputs("ran a\n", stderr);
}
void trace_b() {
    std::fputs("ran b\n", stderr);
}
void trace_c() {
    std::fputs("ran c\n", stderr);
}

TEST(ExitStepsDeathTest, ExitProgramRunsTheStepsAndEndsWithTheStatus) {
    // The block runs in a child process, so ending it does not end the test program. The steps
    // write to stderr because that is the stream EXPECT_EXIT matches.
    EXPECT_EXIT(
        {
            ExitStepsScope steps;
            register_exit_step("a", trace_a);
            register_exit_step("b", trace_b);
            register_exit_step("c", trace_c);
            exit_program(4);
        },
        ::testing::ExitedWithCode(4), "ran c\nran b\nran a\n");
}

TEST(ExitStepsDeathTest, StdExitAlsoRunsTheSteps) {
    EXPECT_EXIT(
        {
            ExitStepsScope steps;
            set_exit_step_trace(true);
            register_exit_step("a", trace_a);
            register_exit_step("b", trace_b);
            std::exit(5);
        },
        ::testing::ExitedWithCode(5), "exit step: b\nran b\nexit step: a\nran a\n");
}

void exiting_step() {
    std::fputs("ran exiting\n", stderr);
    exit_program(7);
}

// Step c runs first, then the exiting step calls exit_program(7) while exit_program(1) is still
// working through the steps. Step a must still run, and the later status 7 wins. The anchors ^ and
// $ make a repeated step fail the match.
TEST(ExitStepsDeathTest, AStepThatEndsTheProgramLetsTheRestRunOnce) {
    EXPECT_EXIT(
        {
            ExitStepsScope steps;
            register_exit_step("a", trace_a);
            register_exit_step("exiting", exiting_step);
            register_exit_step("c", trace_c);
            exit_program(1);
        },
        ::testing::ExitedWithCode(7), "^ran c\nran exiting\nran a\n$");
}

}  // namespace
}  // namespace kestra
