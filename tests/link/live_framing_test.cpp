// The pager link and the framing together: messages cut from what a
// pseudo-terminal delivers through the real receiver and ring, the raw log
// they leave, the start-up questions, and the hand-over from rxbuffer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/exit_steps.h"
#include "pager/framing.h"
#include "pager/link.h"
#include "pager/pager_line.h"
#include "pager/pager_status.h"
#include "platform/clock.h"
#include "platform/resident_client.h"
#include "tests/link/pseudo_terminal.h"

namespace kestra {
namespace {

using testing::eventually;
using testing::PseudoTerminal;
using testing::ResidentProcess;
using testing::TempDir;

std::vector<std::string> log_records(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> out;
    for (size_t at = 0; at + 5 <= log.size();) {
        size_t n = std::stoul(log.substr(at + 1, 3));
        out.push_back(log.substr(at + 5, n));
        at += 5 + n;
    }
    return out;
}

class LiveFraming : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(com1_.ok());
        ASSERT_FALSE(dir_.path().empty());
        testing::use_devices(com1_.name(), com1_.name() + "-none", dir_.path());
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());  // list data file and raw log land here
        use_pager_line(&line_);
        set_raw_log(true);
        log_ = dir_.path() + "/kestra.msg";
    }
    void TearDown() override {
        set_clock(nullptr);
        port_close();
        resident_disconnect();
        use_pager_line(nullptr);
        clear_framing_hooks();
        std::filesystem::current_path(old_dir_);
    }
    void open_port() {
        open_pager_port();
        ASSERT_TRUE(port_is_open());
        ASSERT_EQ(pager_status(), kPagerOk);
    }
    // Sends text and waits until all of it is in the ring.
    void send(const std::string& text) {
        int before = pager_ring().count();
        com1_.write(text);
        ASSERT_TRUE(eventually(
            [&] { return pager_ring().count() == before + static_cast<int>(text.size()); }));
    }
    void poll_until_empty() {
        while (port_read(false) >= 0) poll_pager(1);
    }

    ExitStepsScope exit_steps_;  // the process's exit steps: the test's own
    PseudoTerminal com1_;
    TempDir dir_;
    std::filesystem::path old_dir_;
    std::string log_;
    PagerLine line_;  // the test's own pager line
};

TEST_F(LiveFraming, OpeningRegistersTheCloseAndMarksThePagerActive) {
    open_port();
    ASSERT_EQ(exit_state().steps.size(), 1u);
    EXPECT_STREQ(exit_state().steps[0].name, "port_close");
}

TEST_F(LiveFraming, ASingleLfJoinsLinesAndCrEndsTheMessage) {
    open_port();
    send("A one\nA two\r\nA next\r\n");
    poll_until_empty();
    EXPECT_EQ(log_records(log_), (std::vector<std::string>{"A one\nA two\r\n", "A next\r\n"}));
}

TEST_F(LiveFraming, LfLfEndsTheFirstLine) {
    open_port();
    send("A one\n\nA two\r\n");
    poll_until_empty();
    EXPECT_EQ(log_records(log_), (std::vector<std::string>{"A one\n\n", "A two\r\n"}));
}

TEST_F(LiveFraming, HalfASecondOfSilenceEndsAMessage) {
    open_port();
    send("A ha");
    EXPECT_EQ(poll_pager(1), 0);  // returns after the silence
    send("lf\r\n");
    poll_until_empty();
    EXPECT_EQ(log_records(log_), (std::vector<std::string>{"A ha", "lf\r\n"}));
}

TEST_F(LiveFraming, A319CharacterCutLeavesTheRestForTheNextMessage) {
    open_port();
    const std::string line = "A" + std::string(399, 'x') + "\r\n";
    // More than the ring holds: the pager sends while the framing reads,
    // a chunk at a time once the previous one has arrived, so the ring
    // never overflows however the threads are scheduled.  The framing's
    // clock stands still meanwhile, so however late a chunk comes, no
    // silence cuts the line before its 319th character.
    FakeClock frozen(1798675200, 1000);
    set_clock(&frozen);
    std::atomic<size_t> sent{0};
    const uint64_t before = pager_ring().arrived();
    std::thread pager([&] {
        while (sent < line.size()) {
            if (pager_ring().arrived() - before == sent && pager_ring().count() < 100) {
                size_t n = std::min<size_t>(100, line.size() - sent);
                com1_.write(line.substr(sent, n));
                sent += n;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(eventually([] { return pager_ring().count() > 0; }));
    poll_pager(1);
    pager.join();
    // The rest of the line is all in the ring before the clock runs again.
    ASSERT_TRUE(eventually([&] { return pager_ring().arrived() - before == line.size(); }));
    set_clock(nullptr);
    poll_until_empty();
    auto records = log_records(log_);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], line.substr(0, 319));
    EXPECT_EQ(records[1], line.substr(319));
}

TEST_F(LiveFraming, AskingWithoutFullLeavesTheCharacter) {
    open_port();
    send("A");
    EXPECT_EQ(poll_pager(0), 1);
    EXPECT_EQ(port_read(false), 'A');
    EXPECT_FALSE(std::filesystem::exists(log_));
}

TEST_F(LiveFraming, WithoutAPagerPortNothingIsOpenedOrPolled) {
    set_port_index(-1);
    open_pager_port();
    EXPECT_FALSE(port_is_open());
    EXPECT_EQ(pager_status(), kPagerAbsent);
    com1_.write("A x\r\n");
    EXPECT_EQ(poll_pager(1), 0);
    EXPECT_EQ(poll_pager(0), 0);
}

// --- the start-up questions (run in a child, which may end) -----------------

struct QuestionCase {
    int port_index;
    bool device_missing;
    char answer;
    const char* output;
    int status;  // exit status of the child; 0 when it went on
};

class PagerPortQuestion : public LiveFraming, public ::testing::WithParamInterface<QuestionCase> {};

char g_answer = 'n';
int answer_key() {
    return g_answer;
}

TEST_P(PagerPortQuestion, AsksAndEndsOrGoesOn) {
    const QuestionCase& c = GetParam();
    if (c.device_missing) ::setenv("KESTRA_COM1", (dir_.path() + "/none").c_str(), 1);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        g_answer = c.answer;
        set_pager_question_reader(answer_key);
        set_port_index(c.port_index);
        open_pager_port();
        std::printf("|went on, status %d", pager_status());
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(out[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), c.status);
    EXPECT_EQ(output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Link, PagerPortQuestion,
    ::testing::Values(QuestionCase{2, false, 'Y',
                                   "Serial port COM3 is not supported by this program.\n"
                                   "Run program without pager? (y/n):|went on, status 0",
                                   0},
                      QuestionCase{2, false, 'n',
                                   "Serial port COM3 is not supported by this program.\n"
                                   "Run program without pager? (y/n):\n",
                                   1},
                      QuestionCase{
                          0, true, 'y',
                          "Unable to open serial port 1.\n"
                          "Do you want to run program without pager? (y/n):|went on, status 0",
                          0},
                      QuestionCase{0, true, 'x',
                                   "Unable to open serial port 1.\n"
                                   "Do you want to run program without pager? (y/n):\n",
                                   1},
                      QuestionCase{0, false, 'n', "|went on, status 1", 0}));

// --- rxbuffer and the monitor's start ---------------------------------------

TEST_F(LiveFraming, ServiceCollectsWhileNoMonitorRunsAndTheMonitorDrainsIt) {
    ResidentProcess service;
    ASSERT_TRUE(service.start()) << service.output();
    com1_.write("A first\r\nA second\r\n");
    ResidentClient probe;
    ASSERT_TRUE(eventually([&] {
        int16_t d = 0;
        bool ok = resident_client_connect(probe) && resident_query_count(probe, d);
        resident_client_close(probe);
        return ok && d == 19;
    }));

    open_port();  // the service lets go of the line
    take_over_resident_buffer();
    EXPECT_EQ(log_records(log_), (std::vector<std::string>{"A first\r\n", "A second\r\n"}));

    send("A live\r\n");
    poll_until_empty();
    EXPECT_EQ(log_records(log_).back(), "A live\r\n");
    service.stop();
}

TEST_F(LiveFraming, AnEmptyResidentBufferStillLogsOneEmptyRecord) {
    ResidentProcess service;
    ASSERT_TRUE(service.start()) << service.output();
    open_port();
    take_over_resident_buffer();
    EXPECT_EQ(log_records(log_), (std::vector<std::string>{""}));
    service.stop();
}

TEST_F(LiveFraming, WithoutAServiceTheTakeOverReadsNothing) {
    open_port();
    take_over_resident_buffer();
    EXPECT_FALSE(std::filesystem::exists(log_));
}

}  // namespace
}  // namespace kestra
