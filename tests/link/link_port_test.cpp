// The pager link on a pseudo-terminal: line settings, the ring behind the
// receiver, locking, closing as found, and the raw message log.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "pager/link.h"
#include "pager/pager_line.h"
#include "pager/raw_log.h"
#include "platform/serial_port.h"
#include "tests/link/pseudo_terminal.h"

namespace kestra {
namespace {

using testing::eventually;
using testing::PseudoTerminal;
using testing::TempDir;

class LinkPortTest : public ::testing::Test {
  protected:
    // The device names and the test's own line are set before a test body opens anything, so no
    // state of a real port or of an earlier test's line is used.
    void SetUp() override {
        ASSERT_TRUE(com1_.ok());
        ASSERT_TRUE(com2_.ok());
        ASSERT_FALSE(runtime_.path().empty());
        testing::use_devices(com1_.name(), com2_.name(), runtime_.path());
        use_pager_line(&line_);
    }
    // The port is closed while line_ is still the current line, and the pointer to line_ is
    // withdrawn before the members are destroyed. In another order the link could be left using a
    // line that no longer exists. A test may have closed the port already; closing again is
    // allowed.
    void TearDown() override {
        port_close();
        resident_disconnect();
        use_pager_line(nullptr);
    }
    PseudoTerminal com1_;
    PseudoTerminal com2_;
    TempDir runtime_;
    PagerLine line_;  // the test's own pager line
};

// A settings text and what it must become. `odd` is looked at only when `parity` is true.
struct LineCase {
    const char* settings;
    speed_t speed;
    tcflag_t size;
    bool parity;
    bool odd;
    bool two_stop;
};

class LineSettingsTest : public LinkPortTest, public ::testing::WithParamInterface<LineCase> {};

// The settings byte as termios bits (a pseudo-terminal keeps only the speed
// and the stop bits: Linux forces 8 data bits and no parity on it).
TEST_P(LineSettingsTest, SettingsTextBecomesTheseTermiosBits) {
    const LineCase& c = GetParam();
    // The parser changes only the fields the text gives, so the starting value decides the rest:
    // ",,6" keeps 1200 baud, no parity and one stop bit, and changes the data bits to 6.
    uint8_t settings = kDefaultLineSettings;
    ASSERT_EQ(read_port_settings(c.settings, settings), 0);
    termios t{};
    // `t` starts as all zeros, so each bit found below was put there by apply_serial_line.
    ASSERT_TRUE(apply_serial_line(t, serial_line_from_settings(settings)));
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity);
    if (c.parity) {
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
    }
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
}

TEST_P(LineSettingsTest, SettingsTextReachesTheDevice) {
    const LineCase& c = GetParam();
    uint8_t settings = kDefaultLineSettings;
    ASSERT_EQ(read_port_settings(c.settings, settings), 0);
    // Ports are numbered from 0, and the result is the PC's base address for the port: 0x3F8 for
    // COM1, 0x2F8 for COM2. Zero means it did not open.
    ASSERT_EQ(port_open(1), 0x2F8);
    port_set_line(settings);
    // Read through the test's own end of the pseudo-terminal, so this is what the device holds and
    // not what the link remembers.
    termios t = com2_.settings();
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);  // raw
}

// The cases cover full texts, both letter cases, fields left out at the end or in the middle, and
// speeds given by their first digits: "11" is 110 baud, "48" is 4800 and "30" is 300.
INSTANTIATE_TEST_SUITE_P(Link, LineSettingsTest,
                         ::testing::Values(LineCase{"2400,e,7,1", B2400, CS7, true, false, false},
                                           LineCase{"9600,O,8,2", B9600, CS8, true, true, true},
                                           LineCase{"11,N,5", B110, CS5, false, false, false},
                                           LineCase{",,6", B1200, CS6, false, false, false},
                                           LineCase{"48", B4800, CS8, false, false, false},
                                           LineCase{"150", B150, CS8, false, false, false},
                                           LineCase{"30,,,2", B300, CS8, false, false, true},
                                           LineCase{"600", B600, CS8, false, false, false}),
                         [](const ::testing::TestParamInfo<LineCase>& param_info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must differ from each other: "2400,e,7,1" becomes
                             // 2400_e_7_1 and ",,6" becomes __6.
                             std::string name;
                             for (const char* p = param_info.param.settings; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(LinkPortTest, OpenedPortStartsAt1200Baud8N1) {
    ASSERT_EQ(port_open(0), 0x3F8);
    termios t = com1_.settings();
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B1200));
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
}

TEST_F(LinkPortTest, CloseBringsBackWhatItFound) {
    // The device is first given settings unlike those of an opened port (4800 baud, line editing
    // and echo on), so that a close that restored nothing would be noticed.
    termios before = com1_.settings();
    cfsetispeed(&before, B4800);
    cfsetospeed(&before, B4800);
    before.c_lflag |= ICANON | ECHO;
    before.c_cflag |= PARENB;
    ASSERT_EQ(tcsetattr(com1_.slave(), TCSANOW, &before), 0);
    // Read back because the device may not keep all it was asked for; Linux drops the parity bit
    // on a pseudo-terminal. The comparison must be with what it really held.
    before = com1_.settings();

    ASSERT_NE(port_open(0), 0);
    port_set_line(0xFF);  // 9600, even, 2 stop bits, 8 data bits
    port_close();
    termios after = com1_.settings();
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_FALSE(port_is_open());
}

TEST_F(LinkPortTest, PortsThatCannotOpenGiveZero) {
    // Only 0 and 1 are ports here; numbers on either side are refused like a device that cannot be
    // opened.
    EXPECT_EQ(port_open(2), 0);
    EXPECT_EQ(port_open(-1), 0);
    ::setenv("KESTRA_COM1", (runtime_.path() + "/no-such-device").c_str(), 1);
    // The variable was changed after SetUp, so this also relies on the name being looked up at
    // each opening.
    EXPECT_EQ(port_open(0), 0);
    ::setenv("KESTRA_COM1", runtime_.path().c_str(), 1);  // a directory, not a terminal
    EXPECT_EQ(port_open(0), 0);
    EXPECT_FALSE(port_is_open());
}

TEST_F(LinkPortTest, TwoReadersNeverShareTheDevice) {
    ASSERT_NE(port_open(0), 0);
    SerialPort other;
    std::string error;
    // Both openings are made by this one process, so the refusal has to work between two
    // descriptors of the same process. Record locks taken with fcntl belong to the process and
    // would let the second one in.
    EXPECT_FALSE(serial_open(other, com1_.name(), &error));
    EXPECT_FALSE(error.empty());
    port_close();
    EXPECT_TRUE(serial_open(other, com1_.name(), &error));
    serial_close(other);
}

TEST_F(LinkPortTest, CharactersArriveInOrderWithTakeAndPeek) {
    ASSERT_NE(port_open(0), 0);
    // False looks at the next character and leaves it, true takes it; -1 means there is none.
    EXPECT_EQ(port_read(false), -1);
    com1_.write("AB\r");
    // The characters reach the ring some time after the write, so the reads wait until all three
    // are there.
    ASSERT_TRUE(eventually([] { return pager_ring().count() == 3; }));
    EXPECT_EQ(port_read(false), 'A');
    EXPECT_EQ(port_read(false), 'A');
    EXPECT_EQ(port_read(true), 'A');
    EXPECT_EQ(port_read(true), 'B');
    EXPECT_EQ(port_read(true), '\r');
    EXPECT_EQ(port_read(true), -1);
}

// A full ring is not read into: the rest stays with the device (for a
// pseudo-terminal, in its buffer) until the reader makes room, and then
// follows, in order, with nothing dropped and nothing counted lost.
TEST_F(LinkPortTest, AFullRingLeavesTheRestWithTheDeviceUntilThereIsRoom) {
    ASSERT_NE(port_open(0), 0);
    std::string sent;
    // The pattern repeats after 64 characters, so a character dropped or swapped on the way shows
    // in the final comparison.
    for (int i = 0; i < 300; ++i) sent += static_cast<char>('0' + i % 64);
    // Only the growth of this counter is checked, whatever it stood at before.
    const uint64_t before = pager_ring().arrived();
    com1_.write(sent);
    // The ring holds 255 characters at most, so of the 300 sent 45 must stay with the device.
    ASSERT_TRUE(eventually([] { return pager_ring().count() == 255; }));
    ASSERT_TRUE(eventually([&] { return com1_.unread() == 45; }));
    // Time for a receiver that wrongly went on reading to show itself; without the pause the next
    // two checks could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pager_ring().arrived() - before, 255u);  // nothing offered to a full ring
    EXPECT_EQ(com1_.unread(), 45);
    std::string got;
    while (got.size() < sent.size()) {
        const int c = port_read(true);
        // Each character taken makes room for one of the 45 still waiting. When the ring is empty
        // for a moment the loop waits, and a wait that runs out ends it, so a lost character gives
        // a failed comparison instead of an endless loop.
        if (c >= 0) {
            got += static_cast<char>(c);
        } else if (!port_wait(20000)) {
            break;
        }
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(pager_ring().dropped(), 0u);
    EXPECT_EQ(pager_characters_lost(), 0u);
}

// A long stream past a reader that stops for a while now and then: every
// character comes through once, in order.
TEST_F(LinkPortTest, AStreamPastAReaderThatStallsLosesNothing) {
    ASSERT_NE(port_open(0), 0);
    std::string sent;
    // Printable characters from 32 to 126. As 7 and 95 have no common factor, all 95 appear before
    // the pattern repeats, and neighbours always differ.
    for (int i = 0; i < 20000; ++i) sent += static_cast<char>(32 + (i * 7) % 95);
    // Written from a second thread because 20000 characters are far more than the ring holds: the
    // write may have to wait for the reader, which is this thread.
    std::thread pager([&] { com1_.write(sent); });
    std::string got;
    while (got.size() < sent.size()) {
        const int c = port_read(true);
        if (c < 0) {
            if (!port_wait(20000)) break;
            continue;
        }
        got += static_cast<char>(c);
        // Stops after 4000, 8000 and so on up to 20000 characters, long enough for the ring to
        // fill behind the reader. An empty read goes round by `continue`, so it does not repeat
        // the stop at the same count.
        if (got.size() % 4000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    pager.join();
    EXPECT_EQ(got.size(), sent.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both long texts.
    EXPECT_TRUE(got == sent);
    EXPECT_EQ(pager_ring().dropped(), 0u);
}

TEST_F(LinkPortTest, WaitingReturnsWhenACharacterComes) {
    ASSERT_NE(port_open(0), 0);
    // With a time of zero the wait only asks whether something is there, and returns false at
    // once.
    EXPECT_FALSE(port_wait(0));
    // The character is sent after a short delay so that the wait has normally begun before it
    // comes.
    std::thread pager([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        com1_.write("Q");
    });
    EXPECT_TRUE(port_wait(20000));
    pager.join();
    EXPECT_EQ(port_read(true), 'Q');
}

TEST_F(LinkPortTest, ClosingTwiceAndReopeningWork) {
    ASSERT_NE(port_open(0), 0);
    port_close();
    port_close();
    ASSERT_NE(port_open(0), 0);
    // There is one current port. The character written to COM2 must then be the only one in the
    // ring.
    ASSERT_NE(port_open(1), 0);  // opening another closes the first
    com2_.write("x");
    ASSERT_TRUE(eventually([] { return pager_ring().count() == 1; }));
    EXPECT_EQ(port_read(true), 'x');
}

// --- raw message log -------------------------------------------------------

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(LinkPortTest, RawLogRecordsAreHeadedByTheirLength) {
    set_raw_log(true);
    std::string path = runtime_.path() + "/kestra.msg";
    set_raw_log_file(path);
    const std::string first = "E12345678 abc\r\n";
    // 319 characters need all three digits of the header; the first message has 15 and is padded
    // to <015>.
    const std::string second(319, 'x');
    log_raw_message(first.data(), static_cast<int>(first.size()));
    log_raw_message("", 0);
    log_raw_message(second.data(), static_cast<int>(second.size()));
    // A null text writes no record at all, unlike the empty message above, which leaves a <000>
    // header.
    log_raw_message(nullptr, 5);  // no text: nothing
    std::string expected = "<015>" + first + "<000><319>" + second;
    EXPECT_EQ(read_file(path), expected);

    // A reader splits the file by the headers alone.
    std::string log = read_file(path);
    std::vector<std::string> records;
    // A header is 5 bytes, so the records start at 0, 20 and 25, and the last one ends at 25 + 5 +
    // 319 = 349, the size of the file.
    for (size_t at = 0; at + 5 <= log.size();) {
        ASSERT_EQ(log[at], '<');
        size_t n = std::stoul(log.substr(at + 1, 3));
        records.push_back(log.substr(at + 5, n));
        at += 5 + n;
    }
    EXPECT_EQ(records, (std::vector<std::string>{first, "", second}));
    set_raw_log_file("");
}

TEST_F(LinkPortTest, RawLogKeepsBytesExactlyAndIsOffByDefault) {
    std::string path = runtime_.path() + "/kestra.msg";
    set_raw_log_file(path);
    const char text[] = {'A', '\0', '\x17', '\xff', '\n'};
    // While the log is off, a message does not even create the file.
    log_raw_message(text, 5);
    EXPECT_FALSE(std::filesystem::exists(path));
    set_raw_log(true);
    log_raw_message(text, 5);
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    EXPECT_EQ(read_file(path), std::string("<005>") + std::string(text, 5));
    set_raw_log_file("");
}

// A failed write is told once, with the file and the reason; the records
// written before and after it read back whole.
int g_raw_failures = 0;
std::string g_raw_failure;
// Called for each failure it is told of: the count grows, but only the latest text is kept.
void note_raw_failure(const std::string& path, int error) {
    ++g_raw_failures;
    g_raw_failure = path + ": " + std::strerror(error);
}

TEST_F(LinkPortTest, AFullDiskCutsNoRecordAndIsTold) {
    set_raw_log(true);
    const std::string path = runtime_.path() + "/kestra.msg";
    set_raw_log_file(path);
    g_raw_failures = 0;
    set_raw_log_failure_hook(note_raw_failure);
    const std::string message(80, 'E');
    // Each record is 5 + 80 = 85 bytes, so three make 255 and a fourth would end at 340, past the
    // limit.
    for (int i = 0; i < 3; ++i) log_raw_message(message.data(), 80);
    // The file may grow to 300 bytes only (as a disk that fills): the
    // fourth record would be cut at byte 300 -- and is not.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // program. The system may first accept the 45 bytes that still fit, so the size check below
    // shows that no such piece stays in the file.
    log_raw_message(message.data(), 80);
    log_raw_message(message.data(), 80);
    // Put back before any other check, because the limit holds for every file this process writes.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);  // space again
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(std::filesystem::file_size(path), 255u);
    log_raw_message("A after", 7);
    // The hook hears of both failed writes, the fourth and the fifth. Telling only once is how the
    // warning without a hook behaves, further down.
    EXPECT_EQ(g_raw_failures, 2);
    EXPECT_EQ(g_raw_failure, path + ": File too large");
    const RawLogRecords records = read_raw_log(read_file(path));
    EXPECT_TRUE(records.gaps.empty());
    // The record written after the failures follows directly on the third one, so the reader finds
    // no gap between them.
    EXPECT_EQ(records.messages, (std::vector<std::string>{message, message, message, "A after"}));

    // Without a hook the first failure of the run goes to standard error,
    // once.
    set_raw_log_failure_hook(nullptr);
    // The folder does not exist, so both writes fail, yet only one warning is expected. The
    // failures given to the hook earlier must not have used up that one warning.
    set_raw_log_file(runtime_.path() + "/missing-dir/kestra.msg");
    ::testing::internal::CaptureStderr();
    log_raw_message("x", 1);
    log_raw_message("y", 1);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, "Warning: cannot write the raw message log '" + runtime_.path() +
                        "/missing-dir/kestra.msg': No such file or directory\n");
    // The file name is cleared so that later messages are not logged to a path in this test's
    // temporary folder.
    set_raw_log_file("");
}

}  // namespace
}  // namespace kestra
