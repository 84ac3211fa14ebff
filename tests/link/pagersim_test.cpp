// The pager simulator: its message sources, its pace arithmetic, re-dating,
// and a run into a pseudo-terminal read back through the pager link.
#include "tools/pagersim/pagersim.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pager/checks.h"
#include "pager/link.h"
#include "platform/clock.h"
#include "tests/link/pseudo_terminal.h"
#include "tests/support/program_run.h"

namespace kestra {
namespace {

using testing::eventually;
using testing::TempDir;

TEST(PagerSim, MessageFilesGiveOneMessagePerLineWithCrLf) {
    EXPECT_EQ(messages_of_text("A one\nB two\r\n\r\n\nC three"),
              (std::vector<std::string>{"A one\r\n", "B two\r\n", "C three\r\n"}));
    EXPECT_TRUE(messages_of_text("").empty());
}

struct RawCase {
    const char* log;
    size_t length;
    bool ok;
    std::vector<std::string> messages;
};

class PagerSimRawLog : public ::testing::TestWithParam<RawCase> {};

TEST_P(PagerSimRawLog, SplitsByTheLengthHeaders) {
    const RawCase& c = GetParam();
    std::vector<std::string> got;
    EXPECT_EQ(messages_of_raw_log(std::string(c.log, c.length), got), c.ok);
    if (c.ok) {
        EXPECT_EQ(got, c.messages);
    }
}

#define RAW(text, ok, ...)                      \
    RawCase {                                   \
        text, sizeof(text) - 1, ok, __VA_ARGS__ \
    }
INSTANTIATE_TEST_SUITE_P(Link, PagerSimRawLog,
                         ::testing::Values(RAW("", true, {}), RAW("<000>", true, {""}),
                                           RAW("<003>ab\n<001>\r", true, {"ab\n", "\r"}),
                                           RAW("<002>a\0", true, {std::string("a\0", 2)}),
                                           RAW("<005>abc", false, {}), RAW("<0a1>x", false, {}),
                                           RAW("003>abc", false, {}),
                                           RAW("<003>abcX", true, {"abc"})));
#undef RAW

TEST(PagerSim, BitsPerCharacterFollowTheSettingsByte) {
    EXPECT_EQ(bits_per_character(0x83), 10);  // 8N1
    EXPECT_EQ(bits_per_character(0xBA), 10);  // 2400,E,7,1
    EXPECT_EQ(bits_per_character(0x07), 11);  // 8N2
    EXPECT_EQ(bits_per_character(0x00), 7);   // 5N1
    EXPECT_EQ(bits_per_character(0x1F), 12);  // 8E2
}

TEST(PagerSim, RedatingWritesTheTimeAndAValidCheckCharacter) {
    const std::string message =
        "E 12345678CI01999010203040512345678-1181234 123 45 12 34 0.12 0.3 1.2 3.4 5 L 12 34 "
        "Hx\r\n";
    BrokenDownTime t;
    int64_t now = 1798675200 + 3600 * 13 + 60 * 7 + 9;  // 2026-12-31 13:07:09 GMT
    ASSERT_TRUE(gmt_time(now, t));
    std::string redated = redate_message(message, now);
    ASSERT_EQ(redated.size(), message.size());
    EXPECT_EQ(redated.substr(13, 15), "202612311307090");
    EXPECT_EQ(redated.substr(0, 13), message.substr(0, 13));
    EXPECT_EQ(redated.substr(28, message.size() - 28 - 3),
              message.substr(28, message.size() - 28 - 3));
    EXPECT_EQ(redated.substr(redated.size() - 2), "\r\n");
    // Redating twice at the same time changes nothing more.
    EXPECT_EQ(redate_message(redated, now), redated);
    // Other kinds and short texts are left as they are.
    EXPECT_EQ(redate_message("C 12345678CI0...\r\n", now), "C 12345678CI0...\r\n");
    EXPECT_EQ(redate_message("E short\r\n", now), "E short\r\n");
}

TEST(PagerSim, RedatedMessagesPassTheMonitorsCheck) {
    // The monitor's check of the whole message judges the re-dated text.
    const std::string message = "E 12345678CI0199901020304051234567-1181234 123 45 12 34 Lx\r\n";
    for (int64_t now : {int64_t{0}, int64_t{1798675200}, int64_t{2000000000}}) {
        std::string redated = redate_message(message, now);
        std::string body = redated.substr(0, redated.find('\r'));
        EXPECT_TRUE(verify_e_check(body)) << body;
    }
}

TEST(PagerSim, RedatingNeverEndsInABracket) {
    int moved = 0;
    for (int number = 0; number < 100; ++number) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "E %08dCI0199901020304051234567-1181234 123 45 12 34 Lx\r\n", number);
        for (int64_t now = 1798675200; now < 1798675200 + 60; ++now) {
            std::string body = redate_message(text, now);
            body = body.substr(0, body.find('\r'));
            ASSERT_NE(body.back(), '[');
            ASSERT_NE(body.back(), ']');
            ASSERT_TRUE(verify_e_check(body));
            BrokenDownTime t;
            gmt_time(now, t);
            int tenths = std::stoi(body.substr(25, 3));
            ASSERT_GE(tenths, t.second * 10);
            ASSERT_LT(tenths, t.second * 10 + 10);
            if (tenths != t.second * 10) ++moved;
        }
    }
    EXPECT_GT(moved, 0);  // some of them needed it
}

TEST(PagerSim, RedatedCheckCoversTheWholeMessage) {
    const std::string message = "E 12345678CI0" + std::string(40, '5') + "?\r\n";
    std::string redated = redate_message(message, 0);
    std::string body = redated.substr(0, redated.size() - 3);
    EXPECT_EQ(redated[redated.size() - 3], e_check_character(body));
    EXPECT_EQ(body.substr(13, 15), "197001010000000");
}

struct ArgsCase {
    std::vector<const char*> args;
    bool ok;
};

class PagerSimArguments : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(PagerSimArguments, AreCheckedBeforeAnythingIsSent) {
    std::vector<const char*> argv = {"pagersim"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    PagerSimOptions o;
    std::string error;
    EXPECT_EQ(parse_pagersim_arguments(static_cast<int>(argv.size()), argv.data(), o, error),
              GetParam().ok)
        << error;
}

INSTANTIATE_TEST_SUITE_P(
    Link, PagerSimArguments,
    ::testing::Values(ArgsCase{{"--pty", "f"}, true}, ArgsCase{{"--device", "/dev/x", "f"}, true},
                      ArgsCase{{"--port", "COM2:2400,e,7,1", "f"}, true},
                      ArgsCase{{"--pty", "--baud", "115200", "--pause", "0", "f"}, true},
                      ArgsCase{{"--pty"}, false}, ArgsCase{{"f"}, false},
                      ArgsCase{{"--pty", "--device", "/dev/x", "f"}, false},
                      ArgsCase{{"--port", "COM3", "f"}, false},
                      ArgsCase{{"--port", "COM1:9600;N", "f"}, false},
                      ArgsCase{{"--pty", "--baud", "x", "f"}, false},
                      ArgsCase{{"--pty", "--bogus", "f"}, false}));

// An input that cannot be read (here a folder) is a clear refusal with
// status 1, not an abort; --help is an answer, not a usage error.
TEST(PagerSim, AnUnreadableInputIsNamedAndHelpSucceeds) {
    TempDir dir;
    const std::string program = std::string(KESTRA_BINARY_DIR) + "/tools/pagersim/pagersim";
    std::filesystem::create_directories(dir.path() + "/feed");
    testsupport::RunResult r =
        testsupport::run_program(program, {"--print", "feed"}, "", dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "pagersim: feed: cannot read: " + std::string(std::strerror(EISDIR)) + "\n");
    r = testsupport::run_program(program, {"--help"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage: pagersim", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(PagerSim, SendsTheMessagesIntoAPseudoTerminalItNames) {
    TempDir dir;
    std::string file = dir.path() + "/messages.txt";
    std::ofstream(file) << "A first page\nE second\n";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        std::string program = std::string(KESTRA_BINARY_DIR) + "/tools/pagersim/pagersim";
        ::execl(program.c_str(), program.c_str(), "--pty", "--settings", "9600", "--pause", "50",
                "--linger", "20000", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    testing::ChildGuard pagersim(pid);
    ::close(out[1]);
    std::string banner;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') banner += c;
    const std::string prefix = "pagersim: pager on ";
    ASSERT_EQ(banner.substr(0, prefix.size()), prefix);
    std::string device = banner.substr(prefix.size());

    ::setenv("KESTRA_COM1", device.c_str(), 1);
    ::setenv("KESTRA_RUNTIME_DIR", dir.path().c_str(), 1);
    ASSERT_NE(port_open(0), 0);
    std::string got;
    const std::string expected = "A first page\r\nE second\r\n";
    EXPECT_TRUE(eventually([&] {
        for (int ch; (ch = port_read(true)) >= 0;) got += static_cast<char>(ch);
        return got.size() >= expected.size();
    }));
    EXPECT_EQ(got, expected);
    port_close();
    ::kill(pid, SIGTERM);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    pagersim.release();
    ::close(out[0]);
}

// An interrupt ends the simulator during a long pause, and also while its
// writes are blocked because nobody reads the line.
TEST(PagerSim, AnInterruptEndsItDuringAPauseOrABlockedWrite) {
    TempDir dir;
    std::string file = dir.path() + "/messages.txt";
    std::ofstream(file) << std::string(200, 'A') << "\n";
    for (const char* pause : {"600000", "0"}) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            std::string program = std::string(KESTRA_BINARY_DIR) + "/tools/pagersim/pagersim";
            // With no pause, the repeats fill the line until writing blocks.
            ::execl(program.c_str(), program.c_str(), "--pty", "--baud", "4000000", "--pause",
                    pause, "--repeat", "0", file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        testing::ChildGuard pagersim(pid);
        ::close(out[1]);
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
        }
        ::close(out[0]);
        // Most likely within the pause or a blocked write; any moment will do.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(pid, SIGINT);
        int wstatus = 0;
        bool ended = eventually([&] { return ::waitpid(pid, &wstatus, WNOHANG) == pid; });
        EXPECT_TRUE(ended) << "pause " << pause;
        if (!ended) continue;
        pagersim.release();
        EXPECT_TRUE(WIFEXITED(wstatus)) << "pause " << pause;
        EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "pause " << pause;
    }
}

}  // namespace
}  // namespace kestra
