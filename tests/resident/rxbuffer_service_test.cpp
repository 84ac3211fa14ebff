// rxbuffer end to end: a pseudo-terminal as the pager's line, the service
// as a child process, and the monitor's side of the link in this process.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pager/link.h"
#include "pager/pager_line.h"
#include "platform/resident_client.h"
#include "platform/resident_server.h"
#include "platform/resident_socket.h"
#include "tests/link/pseudo_terminal.h"
#include "tests/support/program_run.h"

namespace kestra {
namespace {

using testing::eventually;
using testing::PseudoTerminal;
using testing::ResidentProcess;
using testing::run_program;
using testing::RunResult;
using testing::TempDir;

// Expected outputs below are compared whole, so this banner comes first in the text of both
// refused and successful runs.
const std::string kBanner = "TAVO Earthquake Pager Serial Port Buffer Version 1.20\n";

class RxbufferService : public ::testing::Test {
  protected:
    // A failed ASSERT here skips the test body, but TearDown still runs. The line is registered
    // last, once both terminals and the runtime folder are known to be good.
    void SetUp() override {
        ASSERT_TRUE(com1_.ok());
        ASSERT_TRUE(com2_.ok());
        ASSERT_FALSE(runtime_.path().empty());
        testing::use_devices(com1_.name(), com2_.name(), runtime_.path());
        use_pager_line(&line_);
    }
    // The order matters: the port is closed while line_ is still registered and the service can
    // still take the line back, then the pointer to line_ is cleared before the fixture is
    // destroyed.
    void TearDown() override {
        port_close();
        resident_disconnect();
        use_pager_line(nullptr);
        // A background copy started by a test is ended by its recorded id.
        std::ifstream pid_file(resident_pid_path(runtime_.path()));
        long pid = 0;
        // A pid of zero or below would make kill() signal a whole process group, so it is ruled
        // out. The fixture's own child is left to service_.stop() below.
        if (pid_file >> pid && pid > 0 && pid != service_.pid())
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        service_.stop();
    }

    // Characters the service holds, read with the count query.
    int held() {
        // A fresh connection for each call, so the query can be polled while a test keeps another
        // client open. Counting takes nothing out of the buffer.
        ResidentClient c;
        int16_t d = 0;
        bool ok = resident_client_connect(c) && resident_query_count(c, d);
        resident_client_close(c);
        // The query gives write position minus read position, which is negative after a wrap: 10
        // stays 10, -1938 becomes 110. A failed query gives -1, which no real count can equal.
        return ok ? (d + 2048) % 2048 : -1;
    }
    std::string collect() {
        ResidentClient c;
        std::string out;
        if (!resident_client_connect(c)) return "<no service>";
        // Unlike held(), this empties the service: each query takes one character out, until a
        // negative answer says there are no more.
        for (int ch; (ch = resident_query_next(c)) >= 0;) out += static_cast<char>(ch);
        resident_client_close(c);
        return out;
    }
    std::string rxbuffer() const { return testing::rxbuffer_program(); }

    PseudoTerminal com1_;
    PseudoTerminal com2_;
    TempDir runtime_;
    ResidentProcess service_;
    // Registered by address in SetUp, so it has to outlive the port_close() in TearDown; as a
    // member it does.
    PagerLine line_;  // the test's own pager line
};

TEST_F(RxbufferService, InstallsAndAnswersTheFourQueries) {
    ASSERT_TRUE(service_.start()) << service_.output();
    EXPECT_EQ(service_.output(), kBanner + "Pager buffer installed.\n");

    com1_.write("0123456789");
    // Characters reach the service some time after the write, so the count is polled rather than
    // read once.
    ASSERT_TRUE(eventually([&] { return held() == 10; }));
    ResidentClient c;
    ASSERT_TRUE(resident_client_connect(c));
    EXPECT_TRUE(resident_query_present(c));
    std::string id;
    ASSERT_TRUE(resident_query_identification(c, id));
    EXPECT_EQ(id, "RXBUFFER 1.00 12/15/91 by Valtrenmoorsby");
    // The client hands back the 40 characters of text; on the socket the identification is 41
    // bytes, the last one a zero.
    EXPECT_EQ(id.size(), 40u);
    int16_t count = 0;
    ASSERT_TRUE(resident_query_count(c, count));
    EXPECT_EQ(count, 10);
    for (char expected : std::string("0123456789")) EXPECT_EQ(resident_query_next(c), expected);
    EXPECT_EQ(resident_query_next(c), -1);  // FFFFh
    resident_client_close(c);
}

TEST_F(RxbufferService, SocketIsPrivateToItsUser) {
    ASSERT_TRUE(service_.start()) << service_.output();
    struct stat st {};
    ASSERT_EQ(::stat(resident_socket_path(runtime_.path()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask drops the file type bits that st_mode also carries, leaving owner read and write
    // only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(RxbufferService, MakesAMissingDirectoryPrivateAndTheMonitorMakesNone) {
    const std::string sub = runtime_.path() + "/sub";
    ::setenv("KESTRA_RUNTIME_DIR", sub.c_str(), 1);
    // Asked before the service starts, so the folder is missing at this point. The same question
    // is answered with true at the end, so an earlier "no" must not be remembered.
    EXPECT_FALSE(resident_buffer_present());
    EXPECT_FALSE(std::filesystem::exists(sub));
    ASSERT_TRUE(service_.start()) << service_.output();
    struct stat st {};
    ASSERT_EQ(::stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(resident_buffer_present());
}

TEST_F(RxbufferService, RefusesADirectoryOpenToOthers) {
    // Others may now list and enter the folder, though not write to it; that alone is enough for
    // the refusal.
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 0755), 0);
    RunResult r = run_program({rxbuffer(), "--foreground"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, kBanner + "\nERROR: DOS multiplex function not available.\n");
    ::chmod(runtime_.path().c_str(), 0700);
}

// A runtime folder that cannot be used keeps the multiplex message and names
// the path with the reason on the error output; nothing is left behind.
TEST_F(RxbufferService, AnUnusableRuntimeFolderIsNamedWithTheReason) {
    const std::string base = runtime_.path();
    std::ofstream(base + "/plain") << "x";
    // 120 characters is a legal file name, but with the folder and socket name around it the path
    // exceeds the 108 bytes that a Linux socket address holds. The folder could therefore have
    // been made, which is why its absence is checked at the end.
    const std::string too_long = base + "/" + std::string(120, 'd');
    struct Case {
        std::string dir, reason;
    };
    // In turn: a file where the folder should be, a folder whose parent is missing too, and a
    // folder whose socket path is too long.
    const Case cases[] = {
        {base + "/plain", base + "/plain: not a directory"},
        {base + "/missing/sub", base + "/missing/sub: " + std::strerror(ENOENT)},
        {too_long, too_long + "/rxbuffer.sock: socket path too long"},
    };
    for (const Case& c : cases) {
        ::setenv("KESTRA_RUNTIME_DIR", c.dir.c_str(), 1);
        // This variant of run_program keeps standard output and error output apart; the reason
        // must appear only on the second, after the unchanged message on the first.
        testsupport::RunResult r = testsupport::run_program(rxbuffer(), {"--foreground"}, "", base);
        EXPECT_EQ(r.status, 3) << c.dir;
        EXPECT_EQ(r.out, kBanner + "\nERROR: DOS multiplex function not available.\n");
        EXPECT_EQ(r.err, "rxbuffer: " + c.reason + "\n") << c.dir;
    }
    ::setenv("KESTRA_RUNTIME_DIR", base.c_str(), 1);
    EXPECT_FALSE(std::filesystem::exists(too_long));
    EXPECT_FALSE(std::filesystem::exists(base + "/missing"));
}

TEST_F(RxbufferService, ASecondInstallIsRefused) {
    ASSERT_TRUE(service_.start()) << service_.output();
    RunResult r = run_program({rxbuffer(), "--foreground"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, kBanner + "Can't install: pager buffer is already resident.\n");
    // The resident copy is untouched.
    com1_.write("x");
    // One character counted shows that the first copy still answers and still reads the line after
    // the refused install.
    EXPECT_TRUE(eventually([&] { return held() == 1; }));
}

TEST_F(RxbufferService, OffRemovesItAndPutsTheLineBack) {
    // The line is first given a speed and a mode the service does not use (4800 baud, canonical
    // input), so that leaving the service's settings behind would show.
    termios before = com1_.settings();
    cfsetispeed(&before, B4800);
    cfsetospeed(&before, B4800);
    before.c_lflag |= ICANON;
    ASSERT_EQ(tcsetattr(com1_.slave(), TCSANOW, &before), 0);
    // Read back after setting, because the terminal driver may adjust what it was given; the
    // comparison has to be with what the line really reports.
    before = com1_.settings();

    ASSERT_TRUE(service_.start({"COM1:9600"})) << service_.output();
    termios during = com1_.settings();
    EXPECT_EQ(cfgetispeed(&during), static_cast<speed_t>(B9600));

    RunResult r = run_program({rxbuffer(), "OFF"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kBanner + "Pager buffer removed from memory.\n");
    // Waiting for the process to end comes before reading the settings, so the restoring is
    // certain to be finished by then.
    EXPECT_EQ(service_.wait(), 0);
    termios after = com1_.settings();
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_FALSE(std::filesystem::exists(resident_socket_path(runtime_.path())));

    RunResult again = run_program({rxbuffer(), "off"});
    EXPECT_EQ(again.status, 255);
    EXPECT_EQ(again.output, kBanner + "Error: Can't remove: pager buffer not found.\n");
}

// An end request arriving right after "installed" still ends the service
// through its loop: the line is put back and the socket removed.
TEST_F(RxbufferService, EndedAtOnceItStillPutsTheLineBack) {
    termios before = com1_.settings();
    // The signal has to hit a short stretch just after start(), so it is tried five times. Dying
    // from the signal's default action would fail both the status check and the restoring of the
    // line.
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(service_.start({"COM1:9600"})) << service_.output();
        ::kill(service_.pid(), SIGTERM);
        EXPECT_EQ(service_.wait(), 0);
        termios after = com1_.settings();
        EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
        EXPECT_FALSE(std::filesystem::exists(resident_socket_path(runtime_.path())));
        service_.stop();
    }
}

TEST_F(RxbufferService, AKilledServiceCanBeInstalledAgain) {
    ASSERT_TRUE(service_.start()) << service_.output();
    ::kill(service_.pid(), SIGKILL);
    // SIGKILL gives the service no chance to clean up. Waiting here makes sure its listening
    // socket is closed before the next step, leaving only the file name.
    service_.wait();
    // Its socket file is left behind, but nobody answers on it.
    EXPECT_TRUE(std::filesystem::exists(resident_socket_path(runtime_.path())));
    // The file exists but a connection to it is refused, so presence has to be decided by asking
    // and not by looking for the file.
    EXPECT_FALSE(resident_buffer_present());
    resident_disconnect();
    ASSERT_TRUE(service_.start()) << service_.output();
    com1_.write("again");
    ASSERT_TRUE(eventually([&] { return held() == 5; }));
    EXPECT_EQ(collect(), "again");
}

TEST_F(RxbufferService, OffWithNothingResident) {
    RunResult r = run_program({rxbuffer(), "OFF"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.output, kBanner + "Error: Can't remove: pager buffer not found.\n");
}

TEST_F(RxbufferService, CommandLineErrorsEndWithTheirStatus) {
    // COM3 is understood as a port but not allowed, which gives status 2; the second argument
    // cannot be parsed, which gives status 1 and is quoted in the message.
    RunResult com3 = run_program({rxbuffer(), "COM3"});
    EXPECT_EQ(com3.status, 2);
    EXPECT_EQ(com3.output, kBanner + "Error: This program can't use COM3.\n");
    RunResult bad = run_program({rxbuffer(), "COM1:9600;N"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.output, kBanner + "Error:  \"COM1:9600;N\": Command not recognized.\n");
}

TEST_F(RxbufferService, ADeviceThatDoesNotOpenIsRefused) {
    ::setenv("KESTRA_COM1", (runtime_.path() + "/no-such-device").c_str(), 1);
    // No port is named on the command line, so COM1 is used, and its device was just pointed at a
    // file that does not exist.
    RunResult r = run_program({rxbuffer(), "--foreground"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.output, kBanner + "ERROR: Can't use serial port.\n");
}

TEST_F(RxbufferService, SettingsAreAppliedToTheDevice) {
    // Lower case is accepted. Speed, two stop bits and raw input are checked below; a Linux
    // pseudo-terminal keeps reporting eight data bits and no parity, so the 7 and the e cannot be
    // seen on it.
    ASSERT_TRUE(service_.start({"com2:2400,e,7,2"})) << service_.output();
    termios t = com2_.settings();
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B2400));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    com2_.write("on two");
    EXPECT_TRUE(eventually([&] { return held() == 6; }));
    EXPECT_EQ(collect(), "on two");
}

TEST_F(RxbufferService, ThreeThousandCharactersLeaveTheLast2047) {
    std::string sent;
    // The repeating alphabet makes a shifted result visible. The first 953 characters are lost, so
    // the kept text begins at index 953, which is 'R' (953 % 26 = 17).
    for (int i = 0; i < 3000; ++i) sent += static_cast<char>('A' + i % 26);
    // All of them wait on the line before the service starts, so once the
    // line holds none the service has stored every one.
    com1_.write(sent);
    ASSERT_TRUE(eventually([&] { return com1_.unread() == 3000; }));
    ASSERT_TRUE(service_.start()) << service_.output();
    // Both conditions are needed: the count reaches 2047 while characters are still waiting on the
    // line, and stays there as older ones are overwritten. A 2048-place ring holds one less, since
    // equal positions mean empty.
    ASSERT_TRUE(eventually([&] { return com1_.unread() == 0 && held() == 2047; }));
    // Through the monitor's own side of the interface.
    ASSERT_TRUE(resident_buffer_present());
    std::string got;
    for (int c; (c = resident_read()) >= 0;) got += static_cast<char>(c);
    EXPECT_EQ(got, sent.substr(3000 - 2047));
    EXPECT_EQ(resident_read(), -1);
}

// The count query is the bare difference of the two positions: negative,
// and 2048 short of the count, once the write position has wrapped.
TEST_F(RxbufferService, CountQueryIsNegativeOnceTheWritePositionHasWrapped) {
    ASSERT_TRUE(service_.start()) << service_.output();
    com1_.write(std::string(2000, 'a'));
    ASSERT_TRUE(eventually([&] { return held() == 2000; }));
    ResidentClient c;
    ASSERT_TRUE(resident_client_connect(c));
    // Moves the read position to 1990 and leaves ten characters, close enough to the end of the
    // ring for the next write to wrap.
    for (int i = 0; i < 1990; ++i) ASSERT_EQ(resident_query_next(c), 'a');
    com1_.write(std::string(100, 'b'));
    int16_t count = 0;
    // The write position goes from 2000 to 2100, which wraps to 52, and 52 - 1990 = -1938. Adding
    // 2048 gives the 110 characters really held.
    ASSERT_TRUE(eventually([&] { return resident_query_count(c, count) && count == -1938; }))
        << count;
    resident_client_close(c);
    // A new connection goes on where the closed one stopped, because the read position belongs to
    // the service and not to a client.
    EXPECT_EQ(collect(), std::string(10, 'a') + std::string(100, 'b'));
}

TEST_F(RxbufferService, RunsInTheBackgroundUntilOff) {
    // Without --foreground the started program returns once the buffer is installed, and the copy
    // that stays behind is known only by its pid file.
    RunResult r = run_program({rxbuffer()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kBanner + "Pager buffer installed.\n");
    std::ifstream pid_file(resident_pid_path(runtime_.path()));
    long pid = 0;
    ASSERT_TRUE(pid_file >> pid);
    // Signal 0 delivers nothing and only tests that the process exists.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);  // alive on its own
    com1_.write("bg");
    ASSERT_TRUE(eventually([&] { return held() == 2; }));
    RunResult off = run_program({rxbuffer(), "OFF"});
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.output, kBanner + "Pager buffer removed from memory.\n");
    EXPECT_FALSE(std::filesystem::exists(resident_pid_path(runtime_.path())));
}

// A relative directory is the one below the directory rxbuffer started in,
// also once the service has gone into the background and left it.
TEST_F(RxbufferService, ARelativeDirectoryIsTakenWhereItWasNamed) {
    // The working directory belongs to the whole test process, so it is put back before the test
    // ends. The checks in between are EXPECTs, because an ASSERT would return early and leave
    // later tests in this folder.
    const std::filesystem::path old_dir = std::filesystem::current_path();
    std::filesystem::current_path(runtime_.path());
    ::setenv("KESTRA_RUNTIME_DIR", "sub", 1);
    RunResult r = run_program({rxbuffer()});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::exists("sub/rxbuffer.sock"));
    long pid = 0;
    EXPECT_TRUE(std::ifstream("sub/rxbuffer.pid") >> pid);
    RunResult off = run_program({rxbuffer(), "OFF"});
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.output, kBanner + "Pager buffer removed from memory.\n");
    EXPECT_FALSE(std::filesystem::exists("sub/rxbuffer.sock"));
    EXPECT_FALSE(std::filesystem::exists("sub/rxbuffer.pid"));
    std::filesystem::current_path(old_dir);
    // TearDown looks for the pid file directly in the runtime folder, not in "sub", so a copy that
    // OFF failed to end has to be killed here.
    if (off.status != 0 && pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// --- the hand-over -------------------------------------------------------------

TEST_F(RxbufferService, MonitorStartsWithWhatTheServiceCollected) {
    ASSERT_TRUE(service_.start()) << service_.output();
    com1_.write("E before the monitor\r\n");
    // 20 characters of text plus CR and LF.
    ASSERT_TRUE(eventually([&] { return held() == 22; }));

    ASSERT_NE(port_open(0), 0);  // the service lets go of the line
    port_set_line(0xA3);         // the monitor's own 2400 baud
    com1_.write("live");
    // The monitor's side receives into this process's own ring, separate from the one in the
    // service. Counting there waits for the characters without taking them.
    ASSERT_TRUE(eventually([] { return pager_ring().count() == 4; }));
    EXPECT_EQ(held(), 22);  // nothing more went to the service

    ASSERT_TRUE(resident_buffer_present());
    std::string drained;
    // Taking the line did not discard what the service had collected. It can still be read while
    // the port is open, and the live characters stay apart from it.
    for (int c; (c = resident_read()) >= 0;) drained += static_cast<char>(c);
    EXPECT_EQ(drained, "E before the monitor\r\n");
    std::string live;
    for (int c; (c = port_read(true)) >= 0;) live += static_cast<char>(c);
    EXPECT_EQ(live, "live");

    port_close();  // the service reads again
    com1_.write("after");
    // Exactly five, because the 22 earlier characters were drained above; only what arrived after
    // the close is counted.
    ASSERT_TRUE(eventually([&] { return held() == 5; }));
    EXPECT_EQ(collect(), "after");
    termios t = com1_.settings();
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B1200));  // the service's line again
}

// OFF while a monitor holds the line ends the service without touching the
// monitor's line; the monitor's close then puts back what it found.
TEST_F(RxbufferService, OffWhileAMonitorHoldsTheLineLeavesTheMonitorReading) {
    ASSERT_TRUE(service_.start({"COM1:9600"})) << service_.output();
    ASSERT_NE(port_open(0), 0);
    port_set_line(0xA3);
    RunResult r = run_program({rxbuffer(), "OFF"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kBanner + "Pager buffer removed from memory.\n");
    EXPECT_EQ(service_.wait(), 0);
    termios during = com1_.settings();
    EXPECT_EQ(cfgetispeed(&during), static_cast<speed_t>(B2400));
    com1_.write("still");
    ASSERT_TRUE(eventually([] { return pager_ring().count() == 5; }));
    port_close();
    termios after = com1_.settings();
    // 9600 is the service's setting, which the monitor found when it opened the line, so that is
    // what its close restores, even though the service has ended since.
    EXPECT_EQ(cfgetispeed(&after), static_cast<speed_t>(B9600));
    EXPECT_FALSE(resident_buffer_present());
}

TEST_F(RxbufferService, ServiceCollectsAgainAfterTheMonitorIsKilled) {
    ASSERT_TRUE(service_.start({"COM1:9600"})) << service_.output();
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The child never returns into the test framework: it loops until killed or leaves through
    // _exit, so the fixture's cleanup does not run twice.
    pid_t monitor = ::fork();
    if (monitor == 0) {
        // The monitor: owns the port and passes on what it receives.
        ::close(report[0]);
        char ready = port_open(0) ? 'R' : 'F';
        port_set_line(0xA3);  // 2400 baud
        // Sent only after the line is set, so when the parent reads 'R' it can already rely on
        // 2400 baud.
        if (::write(report[1], &ready, 1) != 1) ::_exit(1);
        for (;;) {
            port_wait(1000);
            for (int c; (c = port_read(true)) >= 0;) {
                char ch = static_cast<char>(c);
                if (::write(report[1], &ch, 1) != 1) ::_exit(1);
            }
        }
    }
    ASSERT_GT(monitor, 0);
    // A failed ASSERT from here on returns early; the guard keeps the monitor from being left
    // running.
    testing::ChildGuard monitor_guard(monitor);
    ::close(report[1]);
    // A pipe may deliver fewer bytes than asked for, hence the loop. Closing the parent's write
    // end above lets a dead monitor show up as end of file, which gives a short string and a
    // failed comparison instead of a hang.
    auto read_n = [&](size_t n) {
        std::string s;
        char buffer[64];
        while (s.size() < n) {
            ssize_t got = ::read(report[0], buffer, std::min(sizeof buffer, n - s.size()));
            if (got <= 0) break;
            s.append(buffer, static_cast<size_t>(got));
        }
        return s;
    };
    ASSERT_EQ(read_n(1), "R");
    termios held_line = com1_.settings();
    EXPECT_EQ(cfgetispeed(&held_line), static_cast<speed_t>(B2400));
    com1_.write("HELD");
    EXPECT_EQ(read_n(4), "HELD");
    EXPECT_EQ(held(), 0);  // the service did not read the line meanwhile

    ::kill(monitor, SIGKILL);
    int wstatus = 0;
    ::waitpid(monitor, &wstatus, 0);
    // The child has been reaped, so its pid may be given to another process and must no longer be
    // signalled.
    monitor_guard.release();
    ::close(report[0]);
    EXPECT_TRUE(WIFSIGNALED(wstatus));

    // Written only after the monitor is gone and its connection closed with it, which is how the
    // service can learn that the line is free again.
    com1_.write("BACK");
    ASSERT_TRUE(eventually([&] { return held() == 4; }));
    EXPECT_EQ(collect(), "BACK");
    // Its own settings are back on the line although the monitor could not
    // put anything back.
    termios t = com1_.settings();
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
}

TEST_F(RxbufferService, ASecondMonitorCannotTakeAHeldLine) {
    ASSERT_TRUE(service_.start()) << service_.output();
    ASSERT_NE(port_open(0), 0);
    ResidentClient other;
    ASSERT_TRUE(resident_client_connect(other));
    // 0 is the refusal: the line is already held through this process's port_open().
    EXPECT_EQ(resident_take_port(other, com1_.name()), 0);
    SerialPort second;
    // Opening the device directly, without asking the service, must fail as well.
    EXPECT_FALSE(serial_open(second, com1_.name()));
    resident_client_close(other);
    // A monitor on another device leaves the service alone.
    ResidentClient third;
    ASSERT_TRUE(resident_client_connect(third));
    // 2 means that the service is not using the named device, so there is nothing to hand over.
    EXPECT_EQ(resident_take_port(third, com2_.name()), 2);
    resident_client_close(third);
}

TEST_F(RxbufferService, RequestsSplitOrRunTogetherAreAnsweredInOrder) {
    ASSERT_TRUE(service_.start()) << service_.output();
    com1_.write("ab");
    ASSERT_TRUE(eventually([&] { return held() == 2; }));
    int fd = resident_connect_path(resident_socket_path(runtime_.path()));
    ASSERT_GE(fd, 0);
    const std::string& path = com1_.name();
    // Two complete requests and the start of a third: take-port is followed by a two-byte length,
    // low byte first, and this packet stops after the low byte.
    std::string first = {char(kResidentPresent), char(kResidentNext), char(kResidentTakePort),
                         static_cast<char>(path.size())};
    std::string second = std::string(1, '\0') + path + char(kResidentNext);
    ASSERT_TRUE(resident_send_all(fd, first.data(), first.size()));
    uint8_t reply[5] = {};
    // One byte for present and two for next; the unfinished take-port must give no answer yet and
    // must not hold back the two before it.
    ASSERT_TRUE(resident_receive_all(fd, reply, 3, 20000));
    EXPECT_EQ(reply[0], 0xFF);
    EXPECT_EQ(reply[1], 'a');
    EXPECT_EQ(reply[2], 0);
    ASSERT_TRUE(resident_send_all(fd, second.data(), second.size()));
    ASSERT_TRUE(resident_receive_all(fd, reply, 3, 20000));
    // The joined-up take-port is answered first, then the next request that followed it in the
    // same packet. 'b' is still available although the line has been handed over.
    EXPECT_EQ(reply[0], kTakeHandedOver);
    EXPECT_EQ(reply[1], 'b');
    EXPECT_EQ(reply[2], 0);
    // An unknown request changes nothing and gets no answer.
    char unknown[2] = {char(0x7E), char(kResidentPresent)};
    ASSERT_TRUE(resident_send_all(fd, unknown, 2));
    // The first byte to arrive is the answer to present, which shows that the unknown byte was
    // skipped by itself and the stream stayed in step.
    ASSERT_TRUE(resident_receive_all(fd, reply, 1, 20000));
    EXPECT_EQ(reply[0], 0xFF);
    ::close(fd);
}

// A take-port request naming more than 4096 bytes ends that connection
// only; the service answers the next one and still reads the line.
TEST_F(RxbufferService, AnOversizedRequestEndsOnlyItsConnection) {
    ASSERT_TRUE(service_.start()) << service_.output();
    int fd = resident_connect_path(resident_socket_path(runtime_.path()));
    ASSERT_GE(fd, 0);
    // Only the length is sent, low byte first: 0x01 + 0x10 * 256. The named bytes never follow, so
    // the service has to decide on the length alone.
    const char request[3] = {char(kResidentTakePort), char(0x01), char(0x10)};  // 4097
    ASSERT_TRUE(resident_send_all(fd, request, sizeof request));
    uint8_t reply = 0;
    EXPECT_FALSE(resident_receive_all(fd, &reply, 1, 20000));  // closed, no answer
    ::close(fd);
    com1_.write("ok");
    ASSERT_TRUE(eventually([&] { return held() == 2; }));
    EXPECT_EQ(collect(), "ok");
}

// A client that sends requests and never reads the replies is dropped once
// its replies no longer fit; the service goes on reading the line.
TEST_F(RxbufferService, AClientThatReadsNoRepliesIsDropped) {
    ASSERT_TRUE(service_.start()) << service_.output();
    int fd = resident_connect_path(resident_socket_path(runtime_.path()));
    ASSERT_GE(fd, 0);
    // Each one-byte request asks for a 41-byte reply, so one full block would call for about 2.7
    // MB of replies that nobody reads.
    const std::string requests(65536, char(kResidentIdentification));
    size_t sent = 0;
    bool dropped = eventually([&] {
        // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would end
        // the test. A partial send needs no bookkeeping, as every byte is the same request.
        ssize_t n = ::send(fd, requests.data(), requests.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<size_t>(n);
        // A full socket buffer only means the service is not reading at the moment; another error
        // means it has closed the connection.
        return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
    });
    EXPECT_TRUE(dropped) << sent << " bytes of requests sent";
    ::close(fd);
    com1_.write("on");
    ASSERT_TRUE(eventually([&] { return held() == 2; }));
    EXPECT_EQ(collect(), "on");
}

// A stand-in answering "installed" with an identification of its own (41
// bytes, sent as they are) and with nothing else to give.
class Impostor {
  public:
    Impostor(const std::string& socket_path, const std::string& identification) {
        // Copies at most 41 bytes and adds no terminator, so the last byte is exactly what the
        // case gives.
        identification.copy(id_, sizeof id_);
        listener_ = resident_listen(socket_path);
        // Started after id_ and listener_ are set, since the thread uses both without a lock.
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting the listener down wakes the thread from accept(); without that join() would wait
    // forever. The descriptor is closed only after the join, so its number cannot be reused while
    // the thread still uses it.
    ~Impostor() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    bool listening() const { return listener_ >= 0; }

  private:
    void serve() {
        // One client is served at a time, until it closes its end. A client that stays connected
        // keeps the next one waiting and also holds up the destructor.
        for (int fd; (fd = ::accept(listener_, nullptr, nullptr)) >= 0;) {
            uint8_t op = 0;
            while (::read(fd, &op, 1) == 1) {
                if (op == kResidentPresent) {
                    uint8_t ff = 0xFF;
                    resident_send_all(fd, &ff, 1);
                } else if (op == kResidentIdentification) {
                    resident_send_all(fd, id_, sizeof id_);
                } else {
                    // To a next query these two bytes mean that the buffer is empty.
                    uint8_t reply[2] = {0xFF, 0xFF};
                    resident_send_all(fd, reply, 2);
                }
            }
            ::close(fd);
        }
    }
    int listener_ = -1;
    char id_[kResidentIdentificationSize] = {};
    std::thread thread_;
};

struct IdentificationCase {
    const char* name;
    std::string identification;  // 41 bytes as sent
    bool monitor_takes_it;       // the first 32 characters match
};

class ResidentIdentification : public RxbufferService,
                               public ::testing::WithParamInterface<IdentificationCase> {};

// The monitor compares 32 characters, a removal all 41 bytes: only the
// resident buffer itself is ever removed.
TEST_P(ResidentIdentification, MonitorComparesThirtyTwoAndRemovalFortyOne) {
    const IdentificationCase& c = GetParam();
    ASSERT_EQ(c.identification.size(), 41u);
    Impostor impostor(resident_socket_path(runtime_.path()), c.identification);
    ASSERT_TRUE(impostor.listening());
    EXPECT_EQ(resident_buffer_present(), c.monitor_takes_it);
    resident_disconnect();
    RunResult r = run_program({rxbuffer(), "OFF"});
    // Refused in each case, also when the 40 characters match and only the final byte is not zero.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.output, kBanner + "Error: Can't remove: pager buffer not found.\n");
}

const std::string kOwnId(kResidentIdentificationText, 40);

// The cases lie on both sides of the two limits: equal up to character 32, different exactly
// there, and equal up to 40 with a wrong last byte. Each adds up to 41 bytes, for example 31 + 1 +
// 8 + 1.
INSTANTIATE_TEST_SUITE_P(
    Resident, ResidentIdentification,
    ::testing::Values(
        IdentificationCase{"Another",
                           std::string("SOMEBUFFER 2.00 by somebody else") + std::string(9, '\0'),
                           false},
        IdentificationCase{"SameFirst32", kOwnId.substr(0, 32) + "Xxxxxxxx" + '\0', true},
        IdentificationCase{"Different32nd", kOwnId.substr(0, 31) + "#" + kOwnId.substr(32) + '\0',
                           false},
        IdentificationCase{"NoNulAfter40", kOwnId + "!", true}),
    [](const ::testing::TestParamInfo<IdentificationCase>& param_info) {
        // Becomes part of the test's name, where only letters, digits and underscores are allowed.
        return param_info.param.name;
    });

}  // namespace
}  // namespace kestra
