// The sending end of a pager line on a pseudo-terminal.
#include "platform/line_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

namespace kestra {
namespace {

using namespace std::chrono_literals;

// A reader that has the line open but reads nothing (a monitor that hangs)
// fills the line's buffer.  The writer still sees its stop and returns,
// rather than block in a write that only the reader could end.
TEST(LineWriter, AStopEndsAWriteThatTheLineDoesNotTake) {
    LineWriter w;
    std::string name, error;
    SerialLine fast;
    fast.baud = 1000000;  // 10 microseconds a character: the buffer fills at once
    ASSERT_TRUE(w.open_pty(fast, name, error, false)) << error;
    const int reader = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(w.reader_present());

    std::atomic<bool> stop{false};
    const std::string text(4 << 20, 'x');  // far more than any line buffer holds
    auto writing = std::async(std::launch::async, [&] {
        std::string e;
        return w.write_paced(
            text, [&] { return stop.load(); }, e);
    });
    std::this_thread::sleep_for(500ms);
    stop = true;
    const bool returned = writing.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the write did not see its stop";
    if (!returned) {
        // Take what the writer is blocked on, so that it can end.
        char buffer[65536];
        while (writing.wait_for(0ms) != std::future_status::ready) {
            pollfd p{reader, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) (void)::read(reader, buffer, sizeof buffer);
        }
    }
    EXPECT_TRUE(writing.get());
    ::close(reader);
}

// A pseudo-terminal drops what its reader has not taken when it closes:
// the writer waits for the reader first, and gives up on one that takes
// nothing.
TEST(LineWriter, WaitsUntilTheReaderHasTakenEverything) {
    LineWriter w;
    std::string name, error;
    SerialLine fast;
    fast.baud = 1000000;
    ASSERT_TRUE(w.open_pty(fast, name, error, false)) << error;
    const int reader = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(w.write_paced(std::string(1000, 'x'), nullptr, error)) << error;

    // Nobody reads: no progress, so it gives up after its patience.
    int left = 0;
    EXPECT_FALSE(w.wait_until_taken(nullptr, 200, &left));
    EXPECT_EQ(left, 1000);

    std::string got;
    auto reading = std::async(std::launch::async, [&] {
        char buffer[100];
        while (got.size() < 1000) {
            std::this_thread::sleep_for(10ms);  // a slow reader
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
    });
    EXPECT_TRUE(w.wait_until_taken(nullptr, 2000));
    reading.get();
    EXPECT_EQ(got.size(), 1000u);
    ::close(reader);
}

}  // namespace
}  // namespace kestra
