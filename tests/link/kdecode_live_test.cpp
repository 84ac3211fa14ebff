// kdecode live on a port: a pseudo-terminal pager, rxbuffer collecting
// before kdecode starts, kdecode draining it and decoding live messages
// into the list data file and the raw log until interrupted.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/resident_client.h"
#include "tests/link/pseudo_terminal.h"
#include "tools/pagersim/pagersim.h"

namespace kestra {
namespace {

using testing::eventually;
using testing::PseudoTerminal;
using testing::ResidentProcess;
using testing::TempDir;

// A file that does not exist yet gives an empty string, not an error, so the polling below can
// call this before a child has created its output files.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An event message of this moment, with a good check character.
std::string event_now(int number) {
    // The number is padded to eight digits, so 101 becomes 00000101, which the test later looks
    // for in the data file. The text is 52 characters with its CR and LF, well inside the buffer.
    char text[96];
    std::snprintf(text, sizeof text, "E %08dCI1199901020304051 340000-1180000  8545x\r\n", number);
    return redate_message(text, static_cast<int64_t>(::time(nullptr)));
}

// A program of the build run in `dir`, standard output and error in files.
class Child {
  public:
    // `args` is taken by value because execv wants writable char pointers; they point into this
    // copy, which lives until the new program replaces the process.
    Child(const std::string& dir, std::vector<std::string> args) : dir_(dir) {
        pid_ = ::fork();
        if (pid_ == 0) {
            // The forked copy leaves by _exit, so it never runs the test program's exit handlers
            // or flushes its buffers a second time. Status 126 means the folder could not be
            // entered, 127 that the program could not be run.
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            // Opened after the chdir, so the relative names land in the child's own folder, where
            // out() and err() look for them.
            int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child() {
        // The test matters: after interrupt_and_wait pid_ is -1, and kill(-1) would signal every
        // process this user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Call this once for a child. It blocks until the process has ended and been reaped, so its
    // output files are complete on return; the result is the exit status, or -1 when a signal
    // ended it.
    int interrupt_and_wait() {
        ::kill(pid_, SIGINT);
        int wstatus = 0;
        ::waitpid(pid_, &wstatus, 0);
        pid_ = -1;
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }
    std::string out() const { return read_file(dir_ + "/stdout.txt"); }
    std::string err() const { return read_file(dir_ + "/stderr.txt"); }

  private:
    std::string dir_;
    pid_t pid_ = -1;
};

// The path is joined without a separator, so it must begin with a slash.
std::string program(const char* path) {
    return std::string(KESTRA_BINARY_DIR) + path;
}

// Only text ended by a newline counts: "a\nb" gives just "a". A poll on the number of lines
// therefore never sees a half-written one.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(text.substr(at, end - at));
    return out;
}

std::string shown(std::string message) {
    // kdecode shows CR, LF and the backslash as \r, \n and \\.
    std::string s;
    // One pass over the original characters, so the backslash added for a CR is not itself
    // doubled.
    for (char c : message) {
        if (c == '\r')
            s += "\\r";
        else if (c == '\n')
            s += "\\n";
        else if (c == '\\')
            s += "\\\\";
        else
            s += c;
    }
    return s;
}

TEST(KdecodeLive, DrainsTheServiceThenDecodesLiveUntilInterrupted) {
    PseudoTerminal com1;
    TempDir dir;
    ASSERT_TRUE(com1.ok());
    testing::use_devices(com1.name(), com1.name() + "-none", dir.path());
    ::setenv("TZ", "UTC", 1);

    ResidentProcess service;
    ASSERT_TRUE(service.start()) << service.output();
    const std::string before = event_now(101);
    com1.write(before);
    ResidentClient probe;
    // The message must be held by the service before kdecode starts, or it could arrive as a live
    // one. Each try closes its connection again, so the probe is not left connected when kdecode
    // comes.
    ASSERT_TRUE(eventually([&] {
        int16_t d = 0;
        bool ok = resident_client_connect(probe) && resident_query_count(probe, d);
        resident_client_close(probe);
        return ok && d == static_cast<int16_t>(before.size());
    }));

    Child kdecode(dir.path(), {program("/tools/kdecode/kdecode"), "--port", "com1:9600,n,8,1",
                               "--log", "--data", "kestra.dat", "--ini", "none.ini"});
    // Until this line appears, a message written to the port might still be collected by the
    // service instead of being received live.
    ASSERT_TRUE(eventually([&] {
        return kdecode.err().find("listening on COM1") != std::string::npos;
    })) << kdecode.err();
    termios t = com1.settings();
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));

    const std::string live = event_now(102);
    com1.write(live);
    ASSERT_TRUE(eventually([&] { return lines(kdecode.out()).size() == 2; })) << kdecode.out();
    EXPECT_EQ(kdecode.interrupt_and_wait(), 0);

    auto out = lines(kdecode.out());
    // A drained message has "-" in its first field, where a live one has a number. That number
    // varies from run to run, so the next checks compare the text from the first tab on, and then
    // only that the number is above zero.
    EXPECT_EQ(out[0], "-\tstored\t" + shown(before));
    EXPECT_EQ(out[1].substr(out[1].find('\t')), "\tstored\t" + shown(live));
    EXPECT_GT(std::stoi(out[1]), 0);

    std::string data = read_file(dir.path() + "/kestra.dat");
    EXPECT_NE(data.find("00000101CI"), std::string::npos);
    EXPECT_NE(data.find("00000102CI"), std::string::npos);
    char header[8];
    // One header serves both records because the two messages differ in digits, not in length. A
    // length of 52 is written <052>.
    std::snprintf(header, sizeof header, "<%03zu>", before.size());
    std::string log = read_file(dir.path() + "/kestra.msg");
    EXPECT_EQ(log, header + before + header + live);

    // kdecode is gone: the service collects again.
    com1.write("A after\r\n");
    // "A after" with CR and LF is 9 characters. A count of exactly 9 also shows that nothing of
    // the earlier messages is left with the service.
    ASSERT_TRUE(eventually([&] {
        int16_t d = 0;
        bool ok = resident_client_connect(probe) && resident_query_count(probe, d);
        resident_client_close(probe);
        return ok && d == 9;
    }));
}

TEST(KdecodeLive, APagerSimulatorFeedsKdecode) {
    TempDir dir;
    ::setenv("KESTRA_RUNTIME_DIR", dir.path().c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    const std::string file = dir.path() + "/feed.txt";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the simulator starts.
    std::ofstream(file) << "E 00000201CI1199901020304051 340000-1180000  8545x\n"
                        << "A pager alive\n"
                        << "E 00000202CI1199901020304051 340000-1180000  8545x\n";

    // Paced at 115200 baud, each message is on the line within a few
    // milliseconds, far inside the silence that would cut it.
    Child sim(dir.path(),
              {program("/tools/pagersim/pagersim"), "--pty", "--redate", "--settings", "9600",
               "--baud", "115200", "--pause", "100", "--linger", "60000", file});
    std::string device;
    ASSERT_TRUE(eventually([&] {
        std::string o = sim.out();
        // Both the words and the newline after them must be there, or the name could be cut short.
        // "pager on " is 9 characters, hence at + 9.
        size_t at = o.find("pager on ");
        size_t end = o.find('\n', at);
        if (at == std::string::npos || end == std::string::npos) return false;
        device = o.substr(at + 9, end - at - 9);
        return true;
    }));
    ::setenv("KESTRA_COM1", device.c_str(), 1);
    // A second folder, since both children write stdout.txt and stderr.txt where they run. The
    // device name is set in the environment before the fork, so kdecode inherits it.
    TempDir work;
    Child kdecode(work.path(), {program("/tools/kdecode/kdecode"), "--port", "COM1", "--data",
                                "kestra.dat", "--ini", "none.ini"});
    ASSERT_TRUE(eventually([&] { return lines(kdecode.out()).size() == 3; })) << kdecode.out();
    EXPECT_EQ(kdecode.interrupt_and_wait(), 0);
    auto out = lines(kdecode.out());
    // --redate changes the time in the event, so the comparison stops after "CI1", just before the
    // date digits.
    EXPECT_NE(out[0].find("\tstored\tE 00000201CI1"), std::string::npos) << out[0];
    EXPECT_NE(out[1].find("\tactivity\tA pager alive"), std::string::npos) << out[1];
    EXPECT_NE(out[2].find("\tstored\tE 00000202CI1"), std::string::npos) << out[2];
    EXPECT_FALSE(std::filesystem::exists(work.path() + "/kestra.msg"));  // no --log
    // The simulator lingers after its last message, so it is interrupted here instead of being
    // waited for.
    sim.interrupt_and_wait();
}

}  // namespace
}  // namespace kestra
